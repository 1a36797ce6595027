// The FITS format (catalogue/fits_table.h): the empty primary HDU and the
// table's header for a row count not yet known, the rows, the padding of
// the last block; then the header is written again in its place with the
// row count and checksums. A row of many zones has its derived columns
// first, in the catalogue table's header (fits_catalogue_header); with the
// roles ra and dec, every row the sky columns last.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "batch/output/record_output.h"
#include "catalogue/fits_table.h"

struct fits_encoder {
  static constexpr std::string_view name = "fits";
  static constexpr std::string_view kind = "FITS";
  static constexpr std::string_view extension = ".fits";
  static constexpr std::array<std::string_view, 3> table_endings{".fits", ".fit", ".fts"};

  static void begin(record_output& out, bool /*with_header*/) {
    std::string primary = fits_primary_header();
    // The table header's place, until the zone is complete.
    std::string table = fits_table_header(0, 0, 0, out.names());
    out.put_bytes(primary.data(), primary.size());
    out.put_bytes(table.data(), table.size());
    out.sum_data_from_here();
  }

  static void end_file(record_output& out, uint64_t rows) {
    std::size_t padding = fits_padding(rows * fits_row_size_of(false, out.names()));
    char* at = out.place_for(static_cast<int32_t>(padding));
    std::memset(at, 0, padding);
    out.put_until(at + padding);
  }

  static std::string rewritten_header(int32_t zone, uint64_t rows, uint32_t data_sum,
                                      const column_names& names) {
    return fits_table_header(zone, rows, data_sum, names);
  }
  static constexpr uint64_t rewritten_at = fits_block_size;

  static void begin_zone_rows(record_output& out) { out.sum_data_from_here(); }

  static std::string many_zones_header(const column_names& names) {
    return fits_primary_header() + fits_catalogue_header(0, 0, names);
  }

  // How a row of many zones holds a derived column's value.
  using cells = fits_cells;

  template <bool sky>
  static void put(record_output& out, const star_record& record, const role_values& roles) {
    using cells_room = record_output::row_cells;
    constexpr auto room = static_cast<int32_t>(fits_row_size);
    constexpr int32_t before = cells_room::room<cells>(derived_place::before_fields, true, sky);
    constexpr int32_t after = cells_room::room<cells>(derived_place::after_fields, true, sky);
    const bool many_zones = out.zone_rows();
    char* at = out.place_for(room + (many_zones ? before : 0) + after);
    at = out.zone_cells().put_before<cells, sky>(at, many_zones, roles);
    put_fits_row(record, reinterpret_cast<unsigned char*>(at));
    at = out.zone_cells().put_after<cells, sky>(at + fits_row_size, many_zones, roles);
    out.put_until(at);
  }
};
