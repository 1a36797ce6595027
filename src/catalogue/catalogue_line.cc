// Formatting a catalogue line into a fixed buffer: no allocation, no locale.
//
// Nearly every line has each value within its column's width; such a line
// has its columns at fixed places and is written without a branch on the
// data, each column as whole 8-byte words of text. A line with a wider
// value takes the general way, column by column from the left.
#include "catalogue/catalogue_line.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

static_assert(std::endian::native == std::endian::little,
              "the words of text put their first character in the lowest byte");

constexpr int offset = 127;  // what an offset byte stands above its stored value

constexpr uint64_t eight_blanks = 0x2020202020202020;

constexpr uint32_t magnitude_of(int32_t value) {
  return value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
}

// 1 to 10, with no loop: the bit width gives the count or one less.
int decimal_digits(uint32_t magnitude) {
  static constexpr uint32_t at_least[10] = {0,      10,      100,      1000,      10000,
                                            100000, 1000000, 10000000, 100000000, 1000000000};
  int guess = static_cast<int>((std::bit_width(magnitude | 1u) * 1233) >> 12);
  return guess + (magnitude >= at_least[guess] ? 1 : 0);
}

// --- The general way -------------------------------------------------------

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Puts value right-aligned in a column of the given width at out, and
// returns the place after it. A value wider than the column is taken whole.
// The digits go straight into place behind a fixed run of blanks, so out
// needs column_slack bytes of room beyond the line.
char* put_column(char* out, int32_t value, int width) {
  uint32_t magnitude = magnitude_of(value);
  int length = decimal_digits(magnitude) + (value < 0 ? 1 : 0);
  int taken = length > width ? length : width;
  std::memset(out, ' ', column_slack);
  // The sign goes first, where a positive value's first digit overwrites it.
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

void format_column_by_column(const star_record& r, catalogue_line& line) {
  char* start = line.text();
  char* out = start;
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
  line.length = static_cast<std::size_t>(out - start);
}

// --- Lines whose values all fit ---------------------------------------------

// Whether value fits a column of width 1 to 11 without pushing the next.
constexpr bool fits(int32_t value, int width) {
  int64_t limit = 1;
  for (int i = 1; i < width; ++i) limit *= 10;
  return value > -limit && value < limit * 10;
}

bool every_value_fits(const star_record& r) {
  // Columns 2 and 18 take any value, columns 10, 11 and 19 to 21 any
  // 16-bit value; the offset bytes, and column 7's -1 to 254, fit too.
  return fits(r.f1, 10) && fits(r.f3, 5) && r.f6 > -100 && r.f8 > -100 && r.f9 > -100 &&
         fits(r.f12, 8) && fits(r.f13, 6);
}

// The texts of 0 to 9999 in four characters: with leading zeros, for a
// part that follows other digits, and with leading blanks, for the first
// part of a value. Side by side, so one value's two texts share a line of
// the cache. Made when compiled.
struct four_digit_text {
  uint32_t zero_padded;
  uint32_t blank_padded;
};

struct four_digit_table {
  four_digit_text of[10000];
};

constexpr four_digit_table make_four_digit_table() {
  four_digit_table table{};
  for (uint32_t n = 0; n < 10000; ++n) {
    uint32_t digits[4] = {n / 1000, n / 100 % 10, n / 10 % 10, n % 10};
    uint32_t zeros = 0;
    uint32_t blanks = 0;
    bool leading = true;
    for (int i = 0; i < 4; ++i) {
      leading = leading && digits[i] == 0 && i < 3;
      zeros |= (digits[i] + '0') << (8 * i);
      blanks |= (leading ? ' ' : digits[i] + '0') << (8 * i);
    }
    table.of[n] = {zeros, blanks};
  }
  return table;
}

constexpr four_digit_table four_digits = make_four_digit_table();

constexpr uint32_t four_blanks = 0x20202020;

// All ones when set, else none: a choice that is not a branch, for the
// signs and sizes of the data come in no order the processor could foresee.
constexpr uint64_t all_when(bool set) { return 0 - uint64_t{set}; }

constexpr uint64_t choose(uint64_t mask, uint64_t when_set, uint64_t otherwise) {
  return (mask & when_set) | (~mask & otherwise);
}

// The eight characters of magnitude < 10^8: with leading zeros, for digits
// that follow others, and right-aligned after blanks.
struct eight_digit_text {
  uint64_t zero_padded;
  uint64_t blank_padded;
};

eight_digit_text eight_characters(uint32_t magnitude) {
  uint32_t high = magnitude / 10000;
  const four_digit_text& first = four_digits.of[high];
  const four_digit_text& last = four_digits.of[magnitude - high * 10000];
  uint64_t zero_padded = first.zero_padded | uint64_t{last.zero_padded} << 32;
  uint64_t two_parts = first.blank_padded | uint64_t{last.zero_padded} << 32;
  uint64_t one_part = four_blanks | uint64_t{last.blank_padded} << 32;
  return {zero_padded, choose(all_when(high != 0), two_parts, one_part)};
}

// Puts the minus sign of a negative value over the blank before its first
// digit; a word with no blank before its digits is given back unchanged.
uint64_t with_sign(uint64_t text, bool negative) {
  int first_digit = std::countr_zero((text ^ eight_blanks) | uint64_t{1} << 63) >> 3;
  uint64_t minus = (uint64_t{'-' - ' '} << (8 * first_digit)) >> 8;
  return text + (all_when(negative) & minus);
}

// A value of at most eight characters, right-aligned in the 8 bytes before
// end.
void put_short(char* end, int32_t value) {
  uint64_t text = with_sign(eight_characters(magnitude_of(value)).blank_padded, value < 0);
  std::memcpy(end - 8, &text, 8);
}

// Any value, right-aligned in the 16 bytes before end: its last eight
// characters in the second word, and in the first the two digits above
// them, in its last two bytes after six blanks.
void put_long(char* end, int32_t value) {
  uint32_t magnitude = magnitude_of(value);
  bool negative = value < 0;
  uint32_t top = magnitude / 100000000;  // 0 to 21
  eight_digit_text rest = eight_characters(magnitude - top * 100000000);
  const four_digit_text& top_text = four_digits.of[top];
  uint64_t with_top = all_when(top != 0);
  uint64_t low = choose(with_top, rest.zero_padded, rest.blank_padded);
  // The sign goes before the first digit: in the first word when the
  // second has no blank before its digits.
  uint64_t low_signed = with_sign(low, negative);
  bool sign_in_high = negative & (low_signed == low);
  uint64_t high_with_top =
      with_sign(0x0000202020202020 | uint64_t{top_text.blank_padded & 0xFFFF0000} << 32, negative);
  uint64_t high_without = eight_blanks + (all_when(sign_in_high) & uint64_t{'-' - ' '} << 56);
  uint64_t high = choose(with_top, high_with_top, high_without);
  std::memcpy(end - 16, &high, 8);
  std::memcpy(end - 8, &low_signed, 8);
}

// The text of one offset or signed byte, right-aligned in the 4 bytes
// before end.
void put_byte(char* end, int value) { std::memcpy(end - 4, small_values.text[value + 128], 4); }

// From the last column to the first: each column's words start before the
// column, and the columns to its left, written later, take that room back.
void format_fitting_values(const star_record& r, catalogue_line& line) {
  char* start = line.text();
  put_byte(start + 125, r.f23 + offset);
  put_byte(start + 121, r.f22 + offset);
  put_short(start + 117, r.f21);
  put_short(start + 111, r.f20);
  put_short(start + 105, r.f19);
  put_long(start + 99, r.f18);
  put_byte(start + 88, r.f17 + offset);
  put_byte(start + 84, r.f16 + offset);
  put_byte(start + 80, r.f15 + offset);
  put_byte(start + 76, r.f14 + offset);
  put_short(start + 72, r.f13);
  put_short(start + 66, r.f12);
  put_short(start + 58, r.f11);
  put_short(start + 52, r.f10);
  put_byte(start + 46, r.f9);
  put_byte(start + 43, r.f8);
  put_byte(start + 40, r.f7 + offset);
  put_byte(start + 37, r.f6);
  put_byte(start + 34, r.f5 + offset);
  put_byte(start + 30, r.f4 + offset);
  put_short(start + 26, r.f3);
  put_long(start + 21, r.f2);
  put_long(start + 10, r.f1);
  line.length = catalogue_line_width;
}

}  // namespace

catalogue_line format_catalogue_line(const star_record& r) {
  catalogue_line line;
  if (every_value_fits(r)) {
    format_fitting_values(r, line);
  } else {
    format_column_by_column(r, line);
  }
  return line;
}
