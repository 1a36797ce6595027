// The derived columns of a row, as its format puts each value: those
// before the 23 columns, then those after them, each only where the row
// has it (columns.h). Those the same for every row of a zone are encoded
// once when the zone begins and copied whole for each row; the others are
// computed for their row, whose place is counted from 0, and its record's
// role values.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "catalogue/columns.h"

// A format's cells type has cell_room(kind), the most bytes a value of
// that kind takes, and put_cell(out, kind, value), which puts it at out
// and gives the place after it.
template <const auto& table>
class derived_cells {
 public:
  using put_cell_function = char* (*)(char* out, derived_kind kind, int64_t value);

  // The most room the cells at the place take in the format, in rows of
  // many zones or not, with the roles ra and dec given or not.
  template <typename format_cells>
  static constexpr int32_t room(derived_place place, bool many_zones, bool sky) {
    int32_t room = 0;
    for (const derived_column& c : table) {
      if (c.place == place && is_present(c, many_zones, sky)) {
        room += format_cells::cell_room(c.kind);
      }
    }
    return room;
  }

  // A zone's rows of a table of many zones from its first on,
  // put_constant encoding the cells that are the same for all of them.
  void begin(int32_t zone, put_cell_function put_constant) {
    origin_ = {zone, 0};
    next_row_ = 0;
    for (std::size_t i = 0; i < std::size(table); ++i) {
      if (table[i].varies_by_row) continue;
      char* end = put_constant(cells_[i].bytes, table[i].kind, table[i].value(origin_, {}));
      cells_[i].length = static_cast<int32_t>(end - cells_[i].bytes);
    }
  }

  // The next row's cells before its 23 columns at out, in rows of many
  // zones or not; the place after them. The row is counted here.
  template <typename format_cells, bool sky>
  char* put_before(char* out, bool many_zones, const role_values& roles) {
    if constexpr (counts_rows(sky)) origin_.row = next_row_++;
    return put_at<format_cells, derived_place::before_fields, sky>(out, many_zones, roles);
  }

  // That row's cells after its 23 columns.
  template <typename format_cells, bool sky>
  char* put_after(char* out, bool many_zones, const role_values& roles) const {
    return put_at<format_cells, derived_place::after_fields, sky>(out, many_zones, roles);
  }

 private:
  template <typename format_cells, derived_place place, bool sky>
  char* put_at(char* out, bool many_zones, const role_values& roles) const {
    [&]<std::size_t... i>(std::index_sequence<i...>) {
      ((out = put_cell<format_cells, place, sky, i>(out, many_zones, roles)), ...);
    }
    (std::make_index_sequence<std::size(table)>());
    return out;
  }

  template <typename format_cells, derived_place place, bool sky, std::size_t i>
  char* put_cell(char* out, bool many_zones, const role_values& roles) const {
    constexpr derived_column c = table[i];
    static_assert(format_cells::cell_room(c.kind) <= static_cast<int32_t>(sizeof(cell::bytes)));
    if constexpr (c.place != place || (c.presence == derived_presence::sky_roles && !sky)) {
      return out;
    } else {
      if (c.presence == derived_presence::many_zones && !many_zones) return out;
      if constexpr (c.varies_by_row) {
        return format_cells::put_cell(out, c.kind, c.value(origin_, roles));
      } else {
        std::memcpy(out, cells_[i].bytes, format_cells::cell_room(c.kind));
        return out + cells_[i].length;
      }
    }
  }

  // Whether any column a row can have varies by row, with the roles given
  // or not: else no row need be counted.
  static constexpr bool counts_rows(bool sky) {
    return std::ranges::any_of(table, [sky](const derived_column& c) {
      return c.varies_by_row && is_present(c, true, sky);
    });
  }

  struct cell {
    char bytes[32];
    int32_t length;
  };
  row_origin origin_;
  uint64_t next_row_ = 0;
  std::array<cell, std::size(table)> cells_{};
};
