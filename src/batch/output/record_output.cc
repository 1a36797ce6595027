// The output block: the format's steps before and after the records, and
// each full block handed to the destination with its checksum taken.
#include "batch/output/record_output.h"

#include <cstring>
#include <string>

void record_output::begin(output_format format, bool with_header) {
  format_entry(format).begin(*this, with_header);
}

void record_output::begin_zone_rows(output_format format, int32_t zone) {
  const output_format_entry& entry = format_entry(format);
  zone_rows_ = true;
  if (entry.put_cell != nullptr) zone_cells_.begin(zone, entry.put_cell);
  // Summing is off unless the format's begin_zone_rows turns it on again, as FITS does through
  // sum_data_from_here.
  summing_data_ = false;
  data_start_ = fill_;
  if (entry.begin_zone_rows != nullptr) entry.begin_zone_rows(*this);
}

void record_output::finish(output_format format, int32_t zone, uint64_t rows) {
  const output_format_entry& entry = format_entry(format);
  // The order matters: the padding must be in the block before write_block, and write_block adds
  // the last bytes to the checksum that the rewritten header then carries.
  if (!zone_rows_ && entry.end_file != nullptr) entry.end_file(*this, rows);
  write_block();
  if (!zone_rows_ && entry.rewritten_header != nullptr && !error_) {
    std::string header = entry.rewritten_header(zone, rows, data_sum_.value(), names_);
    error_ = to_.write_at(header.data(), static_cast<int32_t>(header.size()), entry.rewritten_at);
  }
}

void record_output::put_bytes(const char* data, std::size_t length) {
  std::memcpy(block_ + fill_, data, length);
  fill_ += static_cast<int32_t>(length);
}

void record_output::write_block() {
  // Only the first summed block can start with headers to skip: with data_start_ 5760 and fill_
  // 10000, 4240 bytes are summed, and later blocks from 0.
  if (summing_data_) {
    data_sum_.add(reinterpret_cast<const unsigned char*>(block_ + data_start_),
                  static_cast<std::size_t>(fill_ - data_start_));
    data_start_ = 0;
  }
  if (fill_ > 0 && !error_) {
    error_ = to_.write(block_, fill_);
    written_ += static_cast<uint64_t>(fill_);
  }
  // Emptied even after a failed write, so that place_for still has room while the remaining
  // records are put and dropped.
  fill_ = 0;
}
