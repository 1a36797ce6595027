// The derived columns of a row: constant cells once per zone, the row's
// counted in each, every CSV length within its room.
#include "catalogue/derived_cells.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "catalogue/csv_line.h"
#include "catalogue/fits_table.h"

namespace {

// Before the fields: the zone, the row's place, and a 64-bit value of the
// zone, which no 32 bits hold; after them, from the role values: a float
// and an integer.
constexpr derived_column trial_columns[] = {
    {.name = "ZONE",
     .comment = "the zone",
     .unit = "",
     .kind = derived_kind::int32,
     .place = derived_place::before_fields,
     .presence = derived_presence::many_zones,
     .varies_by_row = false,
     .value = [](const row_origin& o, const role_values&) -> int64_t { return o.zone; }},
    {.name = "ROW",
     .comment = "the row in its zone",
     .unit = "",
     .kind = derived_kind::int64,
     .place = derived_place::before_fields,
     .presence = derived_presence::many_zones,
     .varies_by_row = true,
     .value = [](const row_origin& o, const role_values&) -> int64_t {
       return static_cast<int64_t>(o.row);
     }},
    {.name = "BIG",
     .comment = "below 32 bits",
     .unit = "",
     .kind = derived_kind::int64,
     .place = derived_place::before_fields,
     .presence = derived_presence::many_zones,
     .varies_by_row = false,
     .value = [](const row_origin& o, const role_values&) -> int64_t {
       return -1000000000000 * o.zone;
     }},
    {.name = "HALF",
     .comment = "half the ra role's value",
     .unit = "",
     .kind = derived_kind::float64,
     .place = derived_place::after_fields,
     .presence = derived_presence::sky_roles,
     .varies_by_row = true,
     .value = [](const row_origin&, const role_values& r) -> int64_t {
       return std::bit_cast<int64_t>(r.ra / 2.0);
     }},
    {.name = "SUM",
     .comment = "the role values and the row",
     .unit = "",
     .kind = derived_kind::int64,
     .place = derived_place::after_fields,
     .presence = derived_presence::sky_roles,
     .varies_by_row = true,
     .value = [](const row_origin& o, const role_values& r) -> int64_t {
       return int64_t{r.ra} + r.dec + static_cast<int64_t>(o.row);
     }},
};
using trial_cells = derived_cells<trial_columns>;

// A row's cells before and after its fields, "|" for the fields.
template <typename encoder, bool sky>
std::string next_row(trial_cells& cells, bool many_zones, role_values roles = {}) {
  char row[trial_cells::room<encoder>(derived_place::before_fields, true, true) + 1 +
           trial_cells::room<encoder>(derived_place::after_fields, true, true)];
  char* at = cells.put_before<encoder, sky>(row, many_zones, roles);
  *at = '|';
  return {row, cells.put_after<encoder, sky>(at + 1, many_zones, roles)};
}

// The constant cells come from the zone, the row's from its place, counted
// again from 0 by each zone, and from the role values; each only where
// the row has it.
TEST(DerivedCells, ConstantOncePerZoneAndRowsCountedInEach) {
  trial_cells cells;
  cells.begin(7, csv_cells::put_cell);
  EXPECT_EQ((next_row<csv_cells, false>(cells, true)), "7,0,-7000000000000,|");
  EXPECT_EQ((next_row<csv_cells, true>(cells, true, {5, -9})), "7,1,-7000000000000,|2.5,-3,");
  EXPECT_EQ((next_row<csv_cells, true>(cells, true, {1, 0})), "7,2,-7000000000000,|0.5,3,");
  cells.begin(288, csv_cells::put_cell);
  EXPECT_EQ((next_row<csv_cells, false>(cells, true)), "288,0,-288000000000000,|");
  // A zone's own file: the sky cells alone.
  trial_cells own;
  EXPECT_EQ((next_row<csv_cells, true>(own, false, {-3, 0})), "|-1.5,-3,");
  EXPECT_EQ((next_row<csv_cells, true>(own, false, {-3, 0})), "|-1.5,-2,");
  EXPECT_EQ((next_row<csv_cells, false>(own, false, {-3, 0})), "|");

  cells.begin(-2, fits_cells::put_cell);
  (void)next_row<fits_cells, true>(cells, true);
  const std::string second = next_row<fits_cells, true>(cells, true, {3, 4});
  using namespace std::string_literals;
  EXPECT_EQ(second, "\xff\xff\xff\xfe"s + "\0\0\0\0\0\0\0\1"s + "\0\0\x01\xd1\xa9\x4a\x20\0"s +
                        "|" + "\x3f\xf8\0\0\0\0\0\0"s + "\0\0\0\0\0\0\0\x08"s);
}

// A float64 cell in the shortest text that reads back to its double,
// within the room of its kind.
TEST(DerivedCells, CsvFloatCellsReadBackExactly) {
  const double values[] = {0.0,  359.99999972222224,       -596.52323555555551,     1.0 / 3.0,
                           1e-7, -2.2250738585072014e-308, 1.2345678901234567e-300, 90.0};
  for (double value : values) {
    char text[32];
    char* end = csv_cells::put_cell(text, derived_kind::float64, std::bit_cast<int64_t>(value));
    std::string cell(text, end);
    ASSERT_EQ(cell.back(), ',') << cell;
    EXPECT_EQ(std::strtod(cell.c_str(), nullptr), value) << cell;
    EXPECT_LE(cell.size(), static_cast<std::size_t>(csv_cells::cell_room(derived_kind::float64)));
  }
  char text[32];
  EXPECT_EQ(std::string(text, csv_cells::put_cell(text, derived_kind::float64,
                                                  std::bit_cast<int64_t>(0.1))),
            "0.1,");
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
