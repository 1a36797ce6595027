// Formatting a catalogue line into a fixed buffer: no allocation, no locale.
//
// Nearly every line has each value within its column's width; such a line
// has its columns at fixed places (fitting_columns.h). A line with a wider
// value takes the general way here, column by column from the left.
#include "catalogue/catalogue_line.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "catalogue/byte_text.h"
#include "catalogue/columns.h"
#include "catalogue/fitting_columns.h"
#include "catalogue/magnitude.h"

namespace {

// 1 to 10, with no loop: the bit width gives the count or one less.
int decimal_digits(uint32_t magnitude) {
  static constexpr uint32_t at_least[10] = {0,      10,      100,      1000,      10000,
                                            100000, 1000000, 10000000, 100000000, 1000000000};
  int guess = static_cast<int>((std::bit_width(magnitude | 1u) * 1233) >> 12);
  return guess + (magnitude >= at_least[guess] ? 1 : 0);
}

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Puts value right-aligned in a column of the given width at out, and
// returns the place after it. A value wider than the column is taken whole.
// The digits go straight into place behind a fixed run of blanks, so out
// needs column_slack bytes of room beyond the line.
char* put_column(char* out, int32_t value, int width) {
  static_assert(max_catalogue_line_width - catalogue_line_width < column_slack);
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

// A byte column of width 3 or 4: a text with no blank first is wider
// than 3. A 3-wide column is given a fourth character, which the next
// column overwrites or which lies beyond the line.
char* put_byte_column(char* out, const byte_text& text, int width) {
  int taken = text.characters[0] == ' ' ? width : 4;
  std::memcpy(out, text.characters + 4 - taken, 4);
  return out + taken;
}

// Column i at out; the place after it. A byte column of 3 or 4 takes its
// text from the table of byte texts.
template <std::size_t i>
char* put_any_column(const star_record& r, char* out) {
  constexpr column c = columns[i];
  if constexpr (is_byte(c.kind) && (c.width == 3 || c.width == 4)) {
    return put_byte_column(out, byte_text_of<i>(r), c.width);
  } else {
    return put_column(out, printed_value<i>(r), c.width);
  }
}

// The columns from the left, each at the place the ones before it leave.
// The place is a local of its own, which no character written can change.
template <std::size_t... i>
void format_column_by_column(const star_record& r, catalogue_line& line,
                             std::index_sequence<i...>) {
  char* start = line.text();
  char* out = start;
  ((out = put_any_column<i>(r, out)), ...);
  line.length = static_cast<std::size_t>(out - start);
}

}  // namespace

catalogue_line format_catalogue_line(const star_record& r) {
  catalogue_line line;
  if (every_value_fits(r)) {
#if defined(__SSE2__)
    put_fitting_columns_in_vectors(r, line.text());
#else
    put_fitting_columns_in_words(r, line.text());
#endif
    line.length = catalogue_line_width;
  } else {
    format_column_by_column(r, line, std::make_index_sequence<columns.size()>());
  }
  return line;
}
