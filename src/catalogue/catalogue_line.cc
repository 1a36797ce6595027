// Formatting a catalogue line into a fixed buffer: no allocation, no locale.
#include "catalogue/catalogue_line.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int offset = 127;  // what an offset byte stands above its stored value

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int decimal_digits(uint32_t magnitude) {
  int digits = 1;
  for (uint32_t power = 10; digits < 10 && magnitude >= power; power *= 10) ++digits;
  return digits;
}

// Puts value right-aligned in a column of the given width at out, and
// returns the place after it. A value wider than the column is taken whole.
// The digits go straight into place behind a fixed run of blanks, so out
// needs column_slack bytes of room beyond the line.
char* put_column(char* out, int32_t value, int width) {
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  int length = decimal_digits(magnitude) + (value < 0 ? 1 : 0);
  int taken = length > width ? length : width;
  std::memset(out, ' ', column_slack);
  // The sign goes first, where a positive value's first digit overwrites
  // it: no branch on the sign, whose pattern data does not predict.
  out[taken - length] = '-';
  char* p = out + taken;
  while (magnitude >= 100) {
    p -= 2;
    std::memcpy(p, digit_pairs + 2 * std::size_t{magnitude % 100}, 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    p -= 2;
    std::memcpy(p, digit_pairs + 2 * std::size_t{magnitude}, 2);
  } else {
    *--p = static_cast<char>('0' + magnitude);
  }
  return out + taken;
}

// The byte columns print values from -128 to 254; each has its text
// right-aligned in four characters, made once.
struct small_value_texts {
  char text[254 + 128 + 2][4];  // one spare entry: a 3-wide copy reads a byte beyond its own

  small_value_texts() {
    for (int value = -128; value <= 254; ++value) {
      char column[4 + column_slack];
      put_column(column, value, 4);
      std::memcpy(text[value + 128], column, 4);
    }
  }
};

const small_value_texts small_values;

// A byte column of width 3 or 4: only -128 to -100 are wider than 3.
char* put_small_column(char* out, int value, int width) {
  int taken = value <= -100 ? 4 : width;
  std::memcpy(out, small_values.text[value + 128] + 4 - taken, 4);
  return out + taken;
}

}  // namespace

catalogue_line format_catalogue_line(const star_record& r) {
  catalogue_line line;
  char* out = line.text;
  out = put_column(out, r.f1, 10);
  out = put_column(out, r.f2, 11);
  out = put_column(out, r.f3, 5);
  out = put_small_column(out, r.f4 + offset, 4);
  out = put_small_column(out, r.f5 + offset, 4);
  out = put_small_column(out, r.f6, 3);
  out = put_small_column(out, r.f7 + offset, 3);
  out = put_small_column(out, r.f8, 3);
  out = put_small_column(out, r.f9, 3);
  out = put_column(out, r.f10, 6);
  out = put_column(out, r.f11, 6);
  out = put_column(out, r.f12, 8);
  out = put_column(out, r.f13, 6);
  out = put_small_column(out, r.f14 + offset, 4);
  out = put_small_column(out, r.f15 + offset, 4);
  out = put_small_column(out, r.f16 + offset, 4);
  out = put_small_column(out, r.f17 + offset, 4);
  out = put_column(out, r.f18, 11);
  out = put_column(out, r.f19, 6);
  out = put_column(out, r.f20, 6);
  out = put_column(out, r.f21, 6);
  out = put_small_column(out, r.f22 + offset, 4);
  out = put_small_column(out, r.f23 + offset, 4);
  line.length = static_cast<std::size_t>(out - line.text);
  return line;
}
