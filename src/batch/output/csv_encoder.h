// The CSV format: a header line naming the columns, then a line per
// record (catalogue/csv_line.h), each ended by a carriage return and a
// line feed. A row of many zones has its derived columns' values first,
// the header line their names.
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

  static void put(record_output& out, const star_record& record) {
    constexpr auto room = static_cast<int32_t>(max_csv_line_width + 2);
    constexpr int32_t derived = record_output::row_cells::room<cells>();
    char* at = out.place_for(room + (out.zone_rows() ? derived : 0));
    csv_line line = format_csv_line(record);
    if (out.zone_rows()) at = out.zone_cells().put<cells>(at);
    std::memcpy(at, line.text, line.length);
    at += line.length;
    *at++ = '\r';
    *at++ = '\n';
    out.put_until(at);
  }
};
