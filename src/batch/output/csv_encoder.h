// The CSV format: a header line naming the columns, then a line per
// record (catalogue/csv_line.h), each ended by a carriage return and a
// line feed. A row of many zones has its derived columns' values first,
// the header line their names; with the roles ra and dec, every row the
// sky columns' last.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "batch/output/record_output.h"
#include "catalogue/csv_line.h"

struct csv_encoder {
  static constexpr std::string_view name = "csv";
  static constexpr std::string_view kind = "CSV";
  static constexpr std::string_view extension = ".csv";
  static constexpr std::array<std::string_view, 3> table_endings{".csv"};

  static void begin(record_output& out, bool with_header) {
    if (!with_header) return;
    std::string header = csv_header(out.names()) + "\r\n";
    out.put_bytes(header.data(), header.size());
  }

  static std::string many_zones_header(const column_names& names) {
    return catalogue_csv_header(names) + "\r\n";
  }

  // How a row of many zones holds a derived column's value.
  using cells = csv_cells;

  template <bool sky>
  static void put(record_output& out, const star_record& record, const role_values& roles) {
    using cells_room = record_output::row_cells;
    constexpr auto room = static_cast<int32_t>(max_csv_line_width + 2);
    constexpr int32_t before = cells_room::room<cells>(derived_place::before_fields, true, sky);
    constexpr int32_t after = cells_room::room<cells>(derived_place::after_fields, true, sky);
    const bool many_zones = out.zone_rows();
    char* at = out.place_for(room + (many_zones ? before : 0) + after);
    csv_line line = format_csv_line(record);
    at = out.zone_cells().put_before<cells, sky>(at, many_zones, roles);
    std::memcpy(at, line.text, line.length);
    at += line.length;
    if constexpr (after > 0) {
      // Each cell puts a comma after it: the last one's gives way to the
      // line's end.
      *at = ',';
      at = out.zone_cells().put_after<cells, sky>(at + 1, many_zones, roles) - 1;
    }
    *at++ = '\r';
    *at++ = '\n';
    out.put_until(at);
  }
};
