// The derived columns of a zone's rows in a table of many zones, as its
// format puts each value: those the same for every row of the zone are
// encoded once when the zone begins and copied whole for each row; the
// others are computed for their row, whose place is counted from 0.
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

  // The room the cells of a row take in the format.
  template <typename format_cells>
  static constexpr int32_t room() {
    int32_t room = 0;
    for (const derived_column& c : table) room += format_cells::cell_room(c.kind);
    return room;
  }

  // A zone's rows from its first on, put_constant encoding the cells that
  // are the same for all of them.
  void begin(int32_t zone, put_cell_function put_constant) {
    origin_ = {zone, 0};
    for (std::size_t i = 0; i < std::size(table); ++i) {
      if (table[i].varies_by_row) continue;
      char* end = put_constant(cells_[i].bytes, table[i].kind, table[i].value(origin_));
      cells_[i].length = static_cast<int32_t>(end - cells_[i].bytes);
    }
  }

  // The next row's cells at out; the place after them.
  template <typename format_cells>
  char* put(char* out) {
    [&]<std::size_t... i>(std::index_sequence<i...>) {
      ((out = put_cell<format_cells, i>(out)), ...);
    }
    (std::make_index_sequence<std::size(table)>());
    if constexpr (varies_by_row) ++origin_.row;
    return out;
  }

 private:
  template <typename format_cells, std::size_t i>
  char* put_cell(char* out) const {
    constexpr derived_column c = table[i];
    static_assert(format_cells::cell_room(c.kind) <= static_cast<int32_t>(sizeof(cell::bytes)));
    if constexpr (c.varies_by_row) {
      return format_cells::put_cell(out, c.kind, c.value(origin_));
    } else {
      std::memcpy(out, cells_[i].bytes, format_cells::cell_room(c.kind));
      return out + cells_[i].length;
    }
  }

  static constexpr bool varies_by_row =
      std::ranges::any_of(table, [](const derived_column& c) { return c.varies_by_row; });

  struct cell {
    char bytes[24];
    int32_t length;
  };
  row_origin origin_;
  std::array<cell, std::size(table)> cells_{};
};
