// The output block of a zone's converted records, in the format asked for,
// written out whenever the next record might not fit, to where the zone's
// rows go (row_destination.h), one call for each block. The first failed
// write stops all later ones.
//
// What goes in the block comes from the format's encoder (its row in
// output_format.h): before the records, each record, after them; a format
// whose header is written again once the rows are counted (FITS) has it
// written in its place at the end, which needs a file, not standard
// output. Rows of a table of many zones start with the derived columns
// (catalogue/columns.h), each as the encoder puts a value; rows end with
// the sky columns when names gives the roles ra and dec.
#pragma once

#include <cstddef>
#include <cstdint>

#include "batch/output/output_format.h"
#include "batch/output/row_destination.h"
#include "catalogue/column_names.h"
#include "catalogue/columns.h"
#include "catalogue/derived_cells.h"
#include "catalogue/fits_table.h"
#include "catalogue/star_record.h"
#include "platform/system_error.h"

class record_output {
 public:
  // block has room for size bytes; the headers call the columns as names
  // has them.
  record_output(row_destination& to, char* block, int32_t size,
                const column_names& names = default_column_names())
      : to_(to), block_(block), size_(size), names_(names) {
    if (names.has_sky_columns()) {
      read_ra_ = stored_field_reader(names.ra_field);
      read_dec_ = stored_field_reader(names.dec_field);
    }
  }

  // What comes before the records, as the format's encoder has it; a
  // header line that a format may leave out only with_header.
  void begin(output_format format, bool with_header);

  // A zone's part of a catalogue table of many zones instead: its rows
  // alone (in a format that makes a table), each led by the derived
  // columns, and nothing before or after them.
  void begin_zone_rows(output_format format, int32_t zone);

  // count whole records at bytes, in the format: chosen once for them all.
  void put_records(output_format format, const char* bytes, int32_t count) {
    const output_format_entry& entry = format_entry(format);
    (names_.has_sky_columns() ? entry.put_records_with_sky : entry.put_records)(*this, bytes,
                                                                                count);
  }
  // A record put on its own has no sky columns.
  template <typename encoder, bool sky = false>
  void put(const star_record& record, const role_values& roles = {}) {
    encoder::template put<sky>(*this, record, roles);
  }

  // Writes out what is left, after what the format ends a file of its
  // own with; then, in a format that has one, the header again for the
  // zone and its rows.
  void finish(output_format format, int32_t zone, uint64_t rows);

  // FITS: the checksum of the data written (of the rows, for a zone's
  // part of a catalogue table).
  uint32_t data_sum() const { return data_sum_.value(); }
  // The bytes written out so far.
  uint64_t written() const { return written_; }

  const system_error& error() const { return error_; }

  // --- For the encoders ---

  // The place for at most room more bytes, the block written out first
  // when they might not fit.
  char* place_for(int32_t room) {
    if (fill_ + room > size_) write_block();
    return block_ + fill_;
  }
  // What was put from the place on ends at end.
  void put_until(const char* end) { fill_ = static_cast<int32_t>(end - block_); }
  // Headers, far smaller than the block, which is empty when they come.
  void put_bytes(const char* data, std::size_t length);
  // The data's checksum is taken from here on.
  void sum_data_from_here() {
    data_start_ = fill_;
    summing_data_ = true;
  }

  // Whether the rows are a zone's part of a table of many zones, and
  // the derived columns that lead each of them.
  bool zone_rows() const { return zone_rows_; }
  const column_names& names() const { return names_; }
  using row_cells = derived_cells<derived_columns>;
  row_cells& zone_cells() { return zone_cells_; }
  // The record's stored values at the role fields, when names gives them.
  role_values roles_of(const star_record& record) const {
    return {read_ra_(record), read_dec_(record)};
  }

 private:
  // The block's bytes to the destination; the block is then empty.
  void write_block();

  row_destination& to_;
  char* block_;
  int32_t size_;
  const column_names& names_;
  int32_t fill_ = 0;
  uint64_t written_ = 0;
  system_error error_;
  // FITS: where the data start in the block (after the headers), and
  // their checksum so far.
  int32_t data_start_ = 0;
  bool summing_data_ = false;
  fits_checksum data_sum_;
  // A zone's rows of a catalogue table, and their derived columns.
  bool zone_rows_ = false;
  row_cells zone_cells_;
  // The role fields' readers, when names gives the roles.
  field_reader read_ra_ = nullptr;
  field_reader read_dec_ = nullptr;
};
