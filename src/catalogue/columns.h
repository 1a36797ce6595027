// The 23 columns of a catalogue line and the fields of the star record
// they print: the one place the layout is written down. Column n prints
// field n; the fields lie in the record in column order, each directly
// after the one before. Every size, offset, width and range that the
// decoder, the line formatters and their references use comes from here.
// Below them, the derived columns: ZONE, leading each row of a table of
// many zones, and RA, DEC and HPX29 after the 23 columns when the column
// description gives the roles ra and dec.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "catalogue/healpix.h"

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

// The stored values of the record's fields that have the roles ra and dec
// (--columns), as the record holds them: the right ascension before any
// correction.
struct role_values {
  int32_t ra = 0;
  int32_t dec = 0;
};

// How a derived column's value is held: a 32-bit or a 64-bit integer, or
// a 64-bit float, whose bits the value's int64_t then holds.
// (No underlying type: cppcheck 2.10 cannot parse this one with one.)
enum class derived_kind { int32, int64, float64 };

// Where a derived column stands in a row: before the 23 columns, or after
// them.
enum class derived_place : uint8_t { before_fields, after_fields };

// When a row has a derived column: in a table of many zones, or whenever
// the column description gives the roles ra and dec.
enum class derived_presence : uint8_t { many_zones, sky_roles };

// What a derived_column statement says of HPX29, a line each: a FITS
// header's COMMENT cards, and the README's words.
inline constexpr const char* healpix_statement[] = {
    "HPX29 is the HEALPix pixel index of order 29 (NSIDE 2^29), NESTED",
    "scheme, of the star's position: theta = (90 - DEC) * (pi/180) and",
    "phi = RA * (pi/180) in radians, from the double values of the DEC and",
    "RA columns (each step one double operation, pi/180 the double nearest",
    "to it); HPX29 is -1 where the declination lies beyond +-90 degrees.",
};

// A column that no field of the record holds, computed for each row from
// where it comes from and the record's stored values at the role fields.
// Every format writes the derived columns from here alone, in this order:
// those before the 23 columns, then those after them.
struct derived_column {
  const char* name;     // in every format's header: FITS's TTYPE
  const char* comment;  // the FITS TCOMM, at most 68 characters
  const char* unit;     // the FITS TUNIT; "" for none
  derived_kind kind;
  derived_place place;
  derived_presence presence;
  // False: the same for every row of a zone, so encoded once for it.
  bool varies_by_row;
  // Whether a value stands for none (FITS's TNULL): null.
  bool has_null = false;
  int64_t (*value)(const row_origin& origin, const role_values& roles);
  int64_t null = 0;
  // What the table's header says of the column, a line each; none when
  // empty.
  std::span<const char* const> statement{};
};

// A column after the 23 columns that rows have with the roles ra and dec,
// computed for each.
constexpr derived_column sky_column(const char* name, const char* comment, const char* unit,
                                    derived_kind kind,
                                    int64_t (*value)(const row_origin&, const role_values&)) {
  return {.name = name,
          .comment = comment,
          .unit = unit,
          .kind = kind,
          .place = derived_place::after_fields,
          .presence = derived_presence::sky_roles,
          .varies_by_row = true,
          .value = value};
}

// The column with a value that stands for none, and what the header says
// of it.
constexpr derived_column with_null(derived_column c, int64_t null,
                                   std::span<const char* const> statement) {
  c.has_null = true;
  c.null = null;
  c.statement = statement;
  return c;
}

inline constexpr derived_column derived_columns[] = {
    {.name = "ZONE",
     .comment = "the zone of the star",
     .unit = "",
     .kind = derived_kind::int32,
     .place = derived_place::before_fields,
     .presence = derived_presence::many_zones,
     .varies_by_row = false,
     .value = [](const row_origin& origin, const role_values&) -> int64_t { return origin.zone; }},
    sky_column("RA", "right ascension: the ra field's stored mas mod 360 deg", "deg",
               derived_kind::float64,
               [](const row_origin&, const role_values& roles) -> int64_t {
                 return std::bit_cast<int64_t>(right_ascension_degrees(roles.ra));
               }),
    sky_column("DEC", "declination: the dec field's stored mas / 3600000", "deg",
               derived_kind::float64,
               [](const row_origin&, const role_values& roles) -> int64_t {
                 return std::bit_cast<int64_t>(declination_degrees(roles.dec));
               }),
    with_null(sky_column("HPX29", "HEALPix NESTED index, order 29, of (RA, DEC) (COMMENT)", "",
                         derived_kind::int64,
                         [](const row_origin&, const role_values& roles) -> int64_t {
                           return nested_index_29(roles.ra, roles.dec);
                         }),
              no_healpix_index, healpix_statement),
};

// Whether rows have the column: rows of a table of many zones or not,
// with the roles ra and dec given or not.
constexpr bool is_present(const derived_column& c, bool many_zones, bool sky) {
  return c.presence == derived_presence::many_zones ? many_zones : sky;
}

// The place of a column in derived_columns, by its name.
constexpr std::size_t derived_column_named(std::string_view name) {
  std::size_t at = 0;
  while (at < std::size(derived_columns) && derived_columns[at].name != name) ++at;
  return at;
}

// The characters of a derived column's widest value, its minus sign
// included: a float64 one the shortest text that reads back to it.
constexpr int widest_derived_text(derived_kind kind) {
  switch (kind) {
    case derived_kind::int32:
      return 11;
    case derived_kind::int64:
      return 20;
    case derived_kind::float64:
      return 24;  // -1.2345678901234567e-308
  }
  return 0;
}

static_assert(columns[declination_field - 1].kind == field_kind::int32);
static_assert(columns[right_ascension_field - 1].kind == field_kind::int32);
