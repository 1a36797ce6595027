// A corrected star record as a line of comma-separated values: the 23
// printed values in column order, each in plain decimal with nothing
// around it, and no line end. The header line names the columns F1 to F23,
// or as column_names has them.
#pragma once

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/column_names.h"
#include "catalogue/columns.h"
#include "catalogue/star_record.h"

constexpr std::size_t max_csv_line_width = [] {
  std::size_t width = columns.size() - 1;  // the commas
  for (const column& c : columns) width += static_cast<std::size_t>(text_length(widest_value(c)));
  return width;
}();

struct csv_line {
  // and the comma after the last value, and the three characters a byte
  // column's text may put beyond it
  char text[max_csv_line_width + 4];
  std::size_t length;

  std::string_view view() const { return {text, length}; }
};

csv_line format_csv_line(const star_record& record);

// The columns' names, "F1,F2,...,F23" by default, without line end;
// ",RA,DEC,HPX29" after them when names gives the roles ra and dec.
std::string csv_header(const column_names& names = default_column_names());

// "ZONE,F1,...,F23": the catalogue of many zones, each line its derived
// columns (columns.h) before the 23 columns first, those after them last.
std::string catalogue_csv_header(const column_names& names = default_column_names());

// A derived column's value in a row (derived_cells.h), and a comma after
// it: an integer in plain decimal, a float64 in the shortest text that
// reads back to the same double.
struct csv_cells {
  // The most bytes a value of the kind takes, its comma included.
  static constexpr int32_t cell_room(derived_kind kind) { return widest_derived_text(kind) + 1; }

  // The value at out; the place after its comma.
  static char* put_cell(char* out, derived_kind kind, int64_t value) {
    if (kind == derived_kind::float64) {
      char* end =
          std::to_chars(out, out + widest_derived_text(kind), std::bit_cast<double>(value)).ptr;
      *end = ',';
      return end + 1;
    }
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    *out = '-';
    out += value < 0 ? 1 : 0;
    int digits = 1;
    for (uint64_t rest = magnitude; rest >= 10; rest /= 10) ++digits;
    char* end = out + digits;
    for (char* at = end; at != out; magnitude /= 10)
      *--at = static_cast<char>('0' + magnitude % 10);
    *end = ',';
    return end + 1;
  }
};
