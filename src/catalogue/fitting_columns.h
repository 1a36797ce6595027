// The columns of a catalogue line whose values all fit their widths. Such
// a line, nearly every line of a real zone, has its columns at fixed
// places and is written without a branch on the data.
//
// There are two ways of writing it: in 8-byte words of text, which every
// build has and tests hold the other to, and in SSE2 vectors, which every
// x86-64 processor has and the program takes there. Both take the places
// and widths from the column table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/byte_text.h"
#include "catalogue/columns.h"
#include "catalogue/star_record.h"

namespace fitting {

constexpr int64_t power_of_ten(int exponent) {
  int64_t power = 1;
  for (int k = 0; k < exponent; ++k) power *= 10;
  return power;
}

// Whether column i's value fits its width without pushing the next.
template <std::size_t i>
bool column_fits(const star_record& r) {
  constexpr column c = columns[i];
  if constexpr (always_fits(c)) {
    return true;
  } else {
    int64_t value = printed_value<i>(r);
    return value > -power_of_ten(c.width - 1) && value < power_of_ten(c.width);
  }
}

// A column wider than a byte's text is short when its text fits one 8-byte
// word, long when it takes two.
constexpr bool is_short(const column& c) { return !is_byte(c.kind) && c.width <= 8; }
constexpr bool is_long(const column& c) { return !is_byte(c.kind) && c.width > 8; }

// How far left of its end a column's text is put: a byte's text is four
// characters, a short column's one word, a long column's two.
constexpr int reach(const column& c) { return is_byte(c.kind) ? 4 : is_short(c) ? 8 : 16; }

constexpr bool layout_fits_the_ways() {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const column& c = columns[i];
    // Nothing is put further before the line than its room there (8).
    if (column_end(i) - reach(c) < -8) return false;
    // A long column's two words hold eleven characters with blanks before.
    if (is_long(c) && c.width > 16) return false;
    if (is_byte(c.kind)) {
      // A byte's text of four characters: a 3-wide column's first is put
      // over the last place of the column before, which must be a byte
      // column put later; a wider one would leave places unwritten.
      if (c.width != 3 && c.width != 4) return false;
      if (c.width == 3 && (i == 0 || !is_byte(columns[i - 1].kind))) return false;
    }
  }
  return true;
}
static_assert(layout_fits_the_ways(),
              "a column's width no longer suits the ways fitting lines are written");

}  // namespace fitting

// Whether every value of r fits its column without pushing the next.
inline bool every_value_fits(const star_record& r) {
  return [&]<std::size_t... i>(std::index_sequence<i...>) {
    return (fitting::column_fits<i>(r) && ...);
  }
  (std::make_index_sequence<columns.size()>());
}

// Each puts the 125 characters of r's line at start, and may write blanks
// into the front_slack bytes before it.
void put_fitting_columns_in_words(const star_record& r, char* start);
#if defined(__SSE2__)
void put_fitting_columns_in_vectors(const star_record& r, char* start);
#endif

// The byte columns of a fitting line, which both ways put after the wider
// columns: a wider column's word may reach into a byte column with its
// blanks, but a byte column's text never reaches a wider column. From the
// last to the first, as a 3-wide column's text starts in the last place of
// the byte column before it.
inline void put_fitting_byte_columns(const star_record& r, char* start) {
  for_each_column_from_last([&](auto i) {
    if constexpr (is_byte(columns[i].kind))
      put_byte_text(start + column_end(i), byte_text_of<i>(r));
  });
}
