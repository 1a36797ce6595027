// The derived columns of a row: constant cells once per zone, the row's
// counted in each, every CSV length within its room.
#include "catalogue/derived_cells.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "catalogue/csv_line.h"
#include "catalogue/fits_table.h"

namespace {

// The zone, the row's place, and a 64-bit value of the zone, which no
// 32 bits hold.
constexpr derived_column trial_columns[] = {
    {.name = "ZONE",
     .comment = "the zone",
     .kind = derived_kind::int32,
     .varies_by_row = false,
     .value = [](const row_origin& o) -> int64_t { return o.zone; }},
    {.name = "ROW",
     .comment = "the row in its zone",
     .kind = derived_kind::int64,
     .varies_by_row = true,
     .value = [](const row_origin& o) -> int64_t { return static_cast<int64_t>(o.row); }},
    {.name = "BIG",
     .comment = "below 32 bits",
     .kind = derived_kind::int64,
     .varies_by_row = false,
     .value = [](const row_origin& o) -> int64_t { return -1000000000000 * o.zone; }},
};

template <typename encoder>
std::string next_row(derived_cells<trial_columns>& cells) {
  char row[derived_cells<trial_columns>::room<encoder>()];
  return {row, cells.put<encoder>(row)};
}

// The constant cells come from the zone, the row's from its place, counted
// again from 0 by each zone.
TEST(DerivedCells, ConstantOncePerZoneAndRowsCountedInEach) {
  derived_cells<trial_columns> cells;
  cells.begin(7, csv_cells::put_cell);
  EXPECT_EQ(next_row<csv_cells>(cells), "7,0,-7000000000000,");
  EXPECT_EQ(next_row<csv_cells>(cells), "7,1,-7000000000000,");
  EXPECT_EQ(next_row<csv_cells>(cells), "7,2,-7000000000000,");
  cells.begin(288, csv_cells::put_cell);
  EXPECT_EQ(next_row<csv_cells>(cells), "288,0,-288000000000000,");

  cells.begin(-2, fits_cells::put_cell);
  (void)next_row<fits_cells>(cells);
  const std::string second = next_row<fits_cells>(cells);
  using namespace std::string_literals;
  EXPECT_EQ(second, "\xff\xff\xff\xfe"s + "\0\0\0\0\0\0\0\1"s + "\0\0\x01\xd1\xa9\x4a\x20\0"s);
}

// Every value of a 64-bit column as plain decimal with its comma, within
// the room its kind has.
TEST(DerivedCells, CsvCellsOfEveryLength) {
  const int64_t values[] = {0,         9,         10,        -1,        -10,
                            INT32_MIN, INT32_MAX, INT64_MIN, INT64_MAX, 1000000000000000000};
  for (int64_t value : values) {
    char text[32];
    std::string cell(text, csv_cells::put_cell(text, derived_kind::int64, value));
    EXPECT_EQ(cell, std::to_string(value) + ",");
    derived_kind kind =
        value >= INT32_MIN && value <= INT32_MAX ? derived_kind::int32 : derived_kind::int64;
    EXPECT_LE(cell.size(), static_cast<std::size_t>(csv_cells::cell_room(kind))) << value;
  }
}

}  // namespace
