#include "batch/output/record_output.h"

#include <string>

std::string csv_header_line() { return csv_header() + "\r\n"; }

std::string catalogue_csv_header_line() { return catalogue_csv_header() + "\r\n"; }

void record_output::begin(output_format format, bool with_csv_header) {
  if (format == output_format::csv && with_csv_header) {
    std::string header = csv_header_line();
    put_bytes(header.data(), header.size());
  }
  if (format == output_format::fits) {
    std::string primary = fits_primary_header();
    std::string table = fits_table_header(0, 0, 0);  // its place, until the zone is complete
    put_bytes(primary.data(), primary.size());
    put_bytes(table.data(), table.size());
    data_start_ = fill_;
    summing_data_ = true;
  }
}

void record_output::begin_zone_rows(output_format format, int32_t zone) {
  zone_rows_ = true;
  zone_cells_.begin(zone,
                    format == output_format::csv ? csv_cells::put_cell : fits_cells::put_cell);
  summing_data_ = format == output_format::fits;
  data_start_ = fill_;
}

void record_output::begin_zone_rows_at(output_format format, int32_t zone, uint64_t position) {
  begin_zone_rows(format, zone);
  positioned_ = true;
  base_ = position;
}

void record_output::finish(output_format format, int32_t zone, uint64_t rows) {
  if (format == output_format::fits && !zone_rows_) {
    std::size_t padding = fits_padding(rows * fits_row_size);
    if (fill_ + static_cast<int32_t>(padding) > size_) write_block();
    std::memset(block_ + fill_, 0, padding);
    fill_ += static_cast<int32_t>(padding);
  }
  write_block();
  if (format == output_format::fits && !zone_rows_ && !error_) {
    std::string table = fits_table_header(zone, rows, data_sum_.value());
    error_ = system_.write_file_at(file_, table.data(), static_cast<int32_t>(table.size()),
                                   fits_block_size);
  }
}

// Headers are far smaller than the block, which is empty when they come.
void record_output::put_bytes(const char* data, std::size_t length) {
  std::memcpy(block_ + fill_, data, length);
  fill_ += static_cast<int32_t>(length);
}

void record_output::write_block() {
  if (summing_data_) {
    data_sum_.add(reinterpret_cast<const unsigned char*>(block_ + data_start_),
                  static_cast<std::size_t>(fill_ - data_start_));
    data_start_ = 0;
  }
  if (fill_ > 0 && !error_) {
    file_id to = file_ == no_file ? system_.standard_handle(standard_stream::output) : file_;
    error_ = positioned_ ? system_.write_file_at(to, block_, fill_, base_ + written_)
                         : system_.write_file(to, block_, fill_);
    written_ += static_cast<uint64_t>(fill_);
  }
  fill_ = 0;
}
