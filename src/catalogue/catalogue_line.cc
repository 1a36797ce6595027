// Formatting a catalogue line into a fixed buffer: no allocation, no locale.
//
// Nearly every line has each value within its column's width; such a line
// has its columns at fixed places (fitting_columns.h). A line with a wider
// value takes the general way here, column by column from the left.
#include "catalogue/catalogue_line.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "catalogue/byte_text.h"
#include "catalogue/columns.h"
#include "catalogue/decimal.h"
#include "catalogue/fitting_columns.h"
#include "catalogue/magnitude.h"

namespace {

// Every column's widest text fits the run of blanks its digits go behind.
constexpr bool every_column_within_slack() {
  return std::ranges::all_of(columns, [](const column& c) {
    return static_cast<std::size_t>(widest_text(c)) <= column_slack;
  });
}
static_assert(every_column_within_slack());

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
  put_digits_before(out + taken, magnitude);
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
                             std::index_sequence<i...> /*columns*/) {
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
