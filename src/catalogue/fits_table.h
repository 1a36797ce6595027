// A zone as a FITS file: an empty primary HDU, then one binary table
// (BINTABLE) of a row per star, its columns F1 to F23 (or as column_names
// has them) holding the printed values (offset bytes 127 above their
// stored byte, F12 the corrected value) as big-endian integers: 32-bit
// fields as 32-bit integers (1J), all others as 16-bit ones (1I), so that
// every reader gives exact integers.
// Every HDU carries CHECKSUM and DATASUM; no card depends on the run, so
// the same zone gives the same bytes everywhere.
//
// The file is written as: the primary HDU, the table's header for a row
// count not yet known, the rows, the padding of the last block; then the
// header is written again in its place with the row count and checksums.
// It keeps its size, so nothing after it moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/column_names.h"
#include "catalogue/columns.h"
#include "catalogue/star_record.h"

constexpr std::size_t fits_block_size = 2880;

constexpr int fits_field_size(const column& c) { return c.kind == field_kind::int32 ? 4 : 2; }

constexpr std::size_t fits_row_size = [] {
  std::size_t size = 0;
  for (const column& c : columns) size += static_cast<std::size_t>(fits_field_size(c));
  return size;
}();

// Puts the row of a corrected record at out, fits_row_size bytes.
void put_fits_row(const star_record& record, unsigned char* out);

// The FITS checksum of bytes that come in pieces: the ones' complement sum
// of their big-endian 32-bit words, a piece starting wherever the last
// ended.
class fits_checksum {
 public:
  void add(const unsigned char* bytes, std::size_t size);
  uint32_t value() const;
  // Adds the sum of another run of whole words that starts where this one
  // ends, on a word's boundary.
  void add_sum(uint32_t sum);

 private:
  uint64_t sum_ = 0;
  std::size_t phase_ = 0;  // where in its word the next byte falls
};

// The 16 characters of the CHECKSUM card for an HDU whose sum, with the
// card holding 16 zeros, is sum.
std::string fits_checksum_text(uint32_t sum);

// The primary HDU, complete: one block.
std::string fits_primary_header();

// The table's header, a whole number of blocks, for the zone, its row count
// and the checksum of its data (rows and padding), its columns called as
// names has them. Its size is the same for every row count.
std::string fits_table_header(int32_t zone, uint64_t rows, uint32_t data_sum,
                              const column_names& names = default_column_names());

// The zero bytes that pad data of this many bytes to a whole block.
std::size_t fits_padding(uint64_t data_bytes);

// A derived column's value in a row (derived_cells.h), big-endian: a
// 32-bit (1J) or 64-bit (1K) integer, or a 64-bit float (1D), whose bits
// the value holds.
constexpr int fits_cell_size(derived_kind kind) { return kind == derived_kind::int32 ? 4 : 8; }

struct fits_cells {
  static constexpr int32_t cell_room(derived_kind kind) { return fits_cell_size(kind); }

  // The value at out; the place after it.
  static char* put_cell(char* out, derived_kind kind, int64_t value) {
    auto bits = static_cast<uint64_t>(value);
    int size = fits_cell_size(kind);
    for (int k = 0; k < size; ++k) out[k] = static_cast<char>(bits >> (8 * (size - 1 - k)));
    return out + size;
  }
};

// The bytes of a row: in a table of many zones or a zone's own, with the
// roles ra and dec given or not; after its 23 columns a row has RA, DEC
// and HPX29 (1D, 1D, 1K) when the roles are given, HPX29 its last 8 bytes.
constexpr std::size_t fits_row_size_with(bool many_zones, bool sky) {
  std::size_t size = fits_row_size;
  for (const derived_column& c : derived_columns) {
    if (is_present(c, many_zones, sky)) size += static_cast<std::size_t>(fits_cell_size(c.kind));
  }
  return size;
}
inline std::size_t fits_row_size_of(bool many_zones, const column_names& names) {
  return fits_row_size_with(many_zones, names.has_sky_columns());
}

// Where a derived column's cell starts in such a row, for a column the
// row has: derived_columns[derived_column_named("HPX29")] at the row's
// size less 8.
constexpr std::size_t fits_cell_offset(std::size_t derived_at, bool many_zones, bool sky) {
  const bool after_fields = derived_columns[derived_at].place == derived_place::after_fields;
  std::size_t offset = after_fields ? fits_row_size : 0;
  for (std::size_t at = 0; at < std::size(derived_columns); ++at) {
    const derived_column& c = derived_columns[at];
    bool earlier = c.place == derived_place::before_fields ? after_fields || at < derived_at
                                                           : after_fields && at < derived_at;
    if (earlier && is_present(c, many_zones, sky)) {
      offset += static_cast<std::size_t>(fits_cell_size(c.kind));
    }
  }
  return offset;
}

// The catalogue table of many zones (EXTNAME CATALOGUE): the derived
// columns before the star columns (ZONE, 1J), the star columns as in a
// zone's table, then those after them.
constexpr std::size_t catalogue_row_size = fits_row_size_with(true, false);
// Each zone's rows fill whole words, so that the sums of zones written
// apart add up to the sum of the data.
static_assert(catalogue_row_size % 4 == 0 && fits_row_size_with(true, true) % 4 == 0);
static_assert(fits_cell_offset(derived_column_named("HPX29"), true, true) ==
                  fits_row_size_with(true, true) - 8 &&
              fits_cell_offset(derived_column_named("HPX29"), false, true) ==
                  fits_row_size_with(false, true) - 8);

// The order of the catalogue's rows: by zone, in the order listed, or
// ascending by HPX29 (ties in the order listed, then the zone's order),
// which the header says (ROWORDER = 'HPX29').
enum class row_order { zone, sky };

// Its header, of the same size for every row count, as a zone's.
std::string fits_catalogue_header(uint64_t rows, uint32_t data_sum,
                                  const column_names& names = default_column_names(),
                                  row_order order = row_order::zone);

// A zone of the catalogue table, for its index.
struct zone_index_entry {
  int32_t zone = 0;
  uint64_t first_row = 0;  // from 1, as FITS counts rows
  uint64_t rows = 0;
  std::string zone_file;        // as listed
  uint64_t zone_file_size = 0;  // the bytes read from it
};

// The index of the catalogue's zones (EXTNAME ZONES), header and data,
// padded: a row per zone with ZONE, FIRST_ROW, ROWS, ZONE_FILE (the name
// escaped as FITS text, fits_name_text.h, as wide as the longest) and
// ZONE_FILE_SIZE. In sky order a zone's rows are spread over the table:
// FIRST_ROW is 0 for every zone, its null value (TNULL2 = 0).
std::string fits_zone_index(const std::vector<zone_index_entry>& zones,
                            row_order order = row_order::zone);

// The order K of the HEALPix index of a table in sky order: the largest
// K <= 7 with 12 * 4^K <= max(12, rows / 64), so that a pixel holds 64 or
// more rows on average and the index is at most 3 MiB (12 * 4^7 pixels).
constexpr int healpix_index_order(uint64_t rows) {
  uint64_t room = rows / 64 > 12 ? rows / 64 : 12;
  int order = 0;
  while (order < 7 && (uint64_t{12} << (2 * (order + 1))) <= room) ++order;
  return order;
}
constexpr uint64_t healpix_pixels(int order) { return uint64_t{12} << (2 * order); }

// The HEALPix index of a table in sky order (EXTNAME HEALPIX), header and
// data, padded: a row per pixel of the order, in nested order, with
// FIRST_ROW (from 1, in CATALOGUE) and ROWS; an empty pixel's FIRST_ROW is
// where its rows would start, so FIRST_ROW never decreases. The no_pixel
// rows without a pixel (HPX29 -1) come first (NOPIXEL).
std::string fits_healpix_index(int order, uint64_t no_pixel,
                               const std::vector<uint64_t>& rows_per_pixel);

// Where the parts of a catalogue table file lie, for rows rows: 64-bit
// all through, as the table may pass 4 GiB.
struct catalogue_layout {
  uint64_t header_at;  // the catalogue's header, after the primary HDU
  uint64_t data_at;    // its first row
  uint64_t index_at;   // the ZONES HDU, after the rows and their padding
};
catalogue_layout catalogue_layout_of(uint64_t rows,
                                     const column_names& names = default_column_names(),
                                     row_order order = row_order::zone);
