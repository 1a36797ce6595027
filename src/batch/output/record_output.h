// The output block of a zone's converted records, in the format asked for,
// written out whenever the next record might not fit, to the new converted
// file or to standard output. The first failed write stops all later ones.
//
// Text is the dialogue's lines, each ended by a carriage return and a line
// feed. CSV is a header line, then a line per record, ended the same way.
// FITS is the empty primary HDU and the table's header for a row count not
// yet known, the rows, the padding of the last block; then the header is
// written again in its place with the row count and checksums, which
// needs a file, not standard output.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "batch/output/output_format.h"
#include "catalogue/catalogue_line.h"
#include "catalogue/csv_line.h"
#include "catalogue/derived_cells.h"
#include "catalogue/fits_table.h"
#include "catalogue/star_record.h"
#include "platform/system.h"

// The CSV header line, ended as each record's line is.
std::string csv_header_line();
// The header line of a CSV table of many zones, whose rows start with
// their zone (begin_zone_rows): ZONE, then the columns of csv_header_line.
std::string catalogue_csv_header_line();

class record_output {
 public:
  // file is no_file for standard output. block has room for size bytes.
  record_output(system_interface& system, file_id file, char* block, int32_t size)
      : system_(system), file_(file), block_(block), size_(size) {}

  // What comes before the records: the CSV header (when asked for), the
  // FITS headers.
  void begin(output_format format, bool with_csv_header);

  // A zone's part of a catalogue table of many zones instead: its rows
  // alone (FITS or CSV), each with the zone as its first column, and
  // nothing before or after them.
  void begin_zone_rows(output_format format, int32_t zone);
  // The same, written at their place in the table's file from position
  // on, by positioned writes: converters write the one file at once, each
  // its own range.
  void begin_zone_rows_at(output_format format, int32_t zone, uint64_t position);

  template <output_format format>
  void put(const star_record& record) {
    constexpr int32_t room = format == output_format::text  ? max_catalogue_line_width + 2
                             : format == output_format::csv ? max_csv_line_width + 2
                                                            : static_cast<int32_t>(fits_row_size);
    // A zone's rows of a catalogue table have the derived columns before
    // the rest.
    constexpr int32_t zone_room =
        format == output_format::csv ? row_cells::room<csv_cells>() : row_cells::room<fits_cells>();
    if (fill_ + room + (zone_rows_ ? zone_room : 0) > size_) write_block();
    if constexpr (format == output_format::text) {
      catalogue_line line = format_catalogue_line(record);
      put_line(line.text(), line.length);
    } else if constexpr (format == output_format::csv) {
      csv_line line = format_csv_line(record);
      if (zone_rows_) {
        fill_ = static_cast<int32_t>(zone_cells_.put<csv_cells>(block_ + fill_) - block_);
      }
      put_line(line.text, line.length);
    } else {
      if (zone_rows_) {
        fill_ = static_cast<int32_t>(zone_cells_.put<fits_cells>(block_ + fill_) - block_);
      }
      put_fits_row(record, reinterpret_cast<unsigned char*>(block_ + fill_));
      fill_ += static_cast<int32_t>(fits_row_size);
    }
  }

  // Writes out what is left; for FITS, the padding, then the header again
  // for the zone and its rows.
  void finish(output_format format, int32_t zone, uint64_t rows);

  // FITS: the checksum of the data written (of the rows, for a zone's
  // part of a catalogue table).
  uint32_t data_sum() const { return data_sum_.value(); }
  // The bytes written out so far.
  uint64_t written() const { return written_; }

  const system_error& error() const { return error_; }
  bool to_standard_output() const { return file_ == no_file; }

 private:
  void put_line(const char* text, std::size_t length) {
    std::memcpy(block_ + fill_, text, length);
    fill_ += static_cast<int32_t>(length);
    block_[fill_++] = '\r';
    block_[fill_++] = '\n';
  }
  void put_bytes(const char* data, std::size_t length);
  // The block's bytes to the file or standard output; the block is then
  // empty.
  void write_block();

  system_interface& system_;
  file_id file_;
  char* block_;
  int32_t size_;
  int32_t fill_ = 0;
  uint64_t written_ = 0;
  // Written at base_ + written_ when positioned.
  bool positioned_ = false;
  uint64_t base_ = 0;
  system_error error_;
  // FITS: where the data start in the block (after the headers), and
  // their checksum so far.
  int32_t data_start_ = 0;
  bool summing_data_ = false;
  fits_checksum data_sum_;
  // A zone's rows of a catalogue table, and their derived columns.
  bool zone_rows_ = false;
  using row_cells = derived_cells<derived_columns>;
  row_cells zone_cells_;
};
