// The 23 columns of a catalogue line and the fields of the star record
// they print: the one place the layout is written down. Column n prints
// field n; the fields lie in the record in column order, each directly
// after the one before. Every size, offset, width and range that the
// decoder, the line formatters and their references use comes from here.
// Below them, the derived columns that lead each row of a table of many
// zones (ZONE), each computed from where its row comes from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

// How a field is stored and what its column prints.
enum class field_kind {
  int32,        // signed 32-bit, printed unchanged
  int16,        // signed 16-bit, printed unchanged
  signed_byte,  // printed unchanged
  offset_byte,  // a signed byte that stands for its value plus 127
};

// What an offset byte stands above its stored value.
constexpr int offset_byte_base = 127;

struct column {
  int field;   // 1 to 23
  int offset;  // of the field in the record, in bytes
  int size;    // of the field, in bytes
  field_kind kind;
  int width;       // of the column, in characters
  int32_t lowest;  // the printed values the field can give
  int32_t highest;
};

// What each field is, and how wide its column: the rest follows.
namespace column_layout {
struct kind_and_width {
  field_kind kind;
  int width;
};
// clang-format off
inline constexpr kind_and_width rows[] = {
    {field_kind::int32, 10},      // field 1
    {field_kind::int32, 11},      // field 2: the declination, in milliarcseconds
    {field_kind::int16, 5},       // field 3
    {field_kind::offset_byte, 4}, // field 4
    {field_kind::offset_byte, 4}, // field 5
    {field_kind::signed_byte, 3}, // field 6
    {field_kind::offset_byte, 3}, // field 7
    {field_kind::signed_byte, 3}, // field 8
    {field_kind::signed_byte, 3}, // field 9
    {field_kind::int16, 6},       // field 10
    {field_kind::int16, 6},       // field 11
    {field_kind::int32, 8},       // field 12: along right ascension, printed corrected
    {field_kind::int32, 6},       // field 13
    {field_kind::offset_byte, 4}, // field 14
    {field_kind::offset_byte, 4}, // field 15
    {field_kind::offset_byte, 4}, // field 16
    {field_kind::offset_byte, 4}, // field 17
    {field_kind::int32, 11},      // field 18
    {field_kind::int16, 6},       // field 19
    {field_kind::int16, 6},       // field 20
    {field_kind::int16, 6},       // field 21
    {field_kind::offset_byte, 4}, // field 22
    {field_kind::offset_byte, 4}, // field 23
};
// clang-format on

constexpr int size_of(field_kind kind) {
  switch (kind) {
    case field_kind::int32:
      return 4;
    case field_kind::int16:
      return 2;
    default:
      return 1;
  }
}

struct printed_range {
  int32_t lowest;
  int32_t highest;
};

constexpr printed_range range_of(field_kind kind) {
  switch (kind) {
    case field_kind::int32:
      return {INT32_MIN, INT32_MAX};
    case field_kind::int16:
      return {INT16_MIN, INT16_MAX};
    case field_kind::signed_byte:
      return {INT8_MIN, INT8_MAX};
    case field_kind::offset_byte:
      return {INT8_MIN + offset_byte_base, INT8_MAX + offset_byte_base};
  }
  return {};
}

constexpr std::array<column, std::size(rows)> make_columns() {
  std::array<column, std::size(rows)> made{};
  int offset = 0;
  for (std::size_t i = 0; i < made.size(); ++i) {
    field_kind kind = rows[i].kind;
    printed_range range = range_of(kind);
    made[i] = {static_cast<int>(i) + 1, offset,       size_of(kind), kind,
               rows[i].width,           range.lowest, range.highest};
    offset += size_of(kind);
  }
  return made;
}
}  // namespace column_layout

inline constexpr std::array<column, 23> columns = column_layout::make_columns();

constexpr int declination_field = 2;
constexpr int right_ascension_field = 12;  // replaced by the corrected value

// --- What follows from the table ---------------------------------------------

constexpr bool is_byte(field_kind kind) {
  return kind == field_kind::signed_byte || kind == field_kind::offset_byte;
}

// The characters of a value in plain decimal, its minus sign included.
constexpr int text_length(int32_t value) {
  int64_t magnitude = value < 0 ? -int64_t{value} : value;
  int length = value < 0 ? 2 : 1;
  for (; magnitude >= 10; magnitude /= 10) ++length;
  return length;
}

// Whether a value fits a column of this width without pushing the next.
constexpr bool fits_width(int32_t value, int width) { return text_length(value) <= width; }

// Whether every value the column can print fits it.
constexpr bool always_fits(const column& c) {
  return fits_width(c.lowest, c.width) && fits_width(c.highest, c.width);
}

// The value of the column with the most characters: the lowest, unless
// the highest has more.
constexpr int32_t widest_value(const column& c) {
  return text_length(c.lowest) >= text_length(c.highest) ? c.lowest : c.highest;
}

// The most characters the column can take: its width, or its widest value.
constexpr int widest_text(const column& c) {
  int widest = text_length(widest_value(c));
  return widest > c.width ? widest : c.width;
}

// Where column i (from 0) ends in a line whose values all fit.
constexpr int column_end(std::size_t i) {
  int end = 0;
  for (std::size_t k = 0; k <= i; ++k) end += columns[k].width;
  return end;
}

constexpr int record_size_of_columns() { return columns.back().offset + columns.back().size; }

constexpr int widest_line_of_columns() {
  int width = 0;
  for (const column& c : columns) width += widest_text(c);
  return width;
}

// The column of a column index known when compiled.
template <std::size_t i>
using column_index = std::integral_constant<std::size_t, i>;

// Calls visit(column_index<i>{}) for every column i, from the first to the
// last; the other from the last to the first.
template <typename Visit>
constexpr void for_each_column(Visit&& visit) {
  [&]<std::size_t... i>(std::index_sequence<i...>) { (visit(column_index<i>{}), ...); }
  (std::make_index_sequence<columns.size()>());
}
template <typename Visit>
constexpr void for_each_column_from_last(Visit&& visit) {
  [&]<std::size_t... i>(std::index_sequence<i...>) {
    (visit(column_index<columns.size() - 1 - i>{}), ...);
  }
  (std::make_index_sequence<columns.size()>());
}

// --- Derived columns ---------------------------------------------------------

// Where a row of a table of many zones comes from: its zone, and its place
// among the zone's rows, from 0.
struct row_origin {
  int32_t zone = 0;
  uint64_t row = 0;
};

// How wide a derived column's value is: a 32-bit or a 64-bit integer.
enum class derived_kind { int32, int64 };

// A column that no field of the record holds, computed for each row; the
// rows of a table of many zones start with these, in this order, before
// the 23 columns. Every format writes them from here alone.
struct derived_column {
  const char* name;     // in every format's header: FITS's TTYPE
  const char* comment;  // the FITS TCOMM, at most 68 characters
  derived_kind kind;
  // False: the same for every row of a zone, so encoded once for it.
  bool varies_by_row;
  int64_t (*value)(const row_origin& origin);
};

inline constexpr derived_column derived_columns[] = {
    {.name = "ZONE",
     .comment = "the zone of the star",
     .kind = derived_kind::int32,
     .varies_by_row = false,
     .value = [](const row_origin& origin) -> int64_t { return origin.zone; }},
};

// The characters of a derived column's widest value, its minus sign
// included.
constexpr int widest_derived_text(derived_kind kind) {
  return kind == derived_kind::int32 ? 11 : 20;
}

static_assert(columns[declination_field - 1].kind == field_kind::int32);
static_assert(columns[right_ascension_field - 1].kind == field_kind::int32);
