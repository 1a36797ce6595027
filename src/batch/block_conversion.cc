#include "batch/block_conversion.h"

#include <cstring>

#include "batch/error_text.h"
#include "catalogue/catalogue_line.h"
#include "catalogue/correction.h"
#include "inout/io_error.h"
#include "platform/interrupt.h"

namespace {

std::string failure(const std::string& file, const std::string& reason) {
  return file + ": " + reason;
}

// The output block of the converted lines, written out whenever the next
// line might not fit. The first failed write stops all later ones.
struct line_output {
  system_interface& system;
  file_id file;
  char* block;
  int32_t fill = 0;
  int32_t error = 0;

  void put(const star_record& record) {
    constexpr int32_t room = max_catalogue_line_width + 2;
    if (fill + room > conversion_blocks::output_size) write_out();
    catalogue_line line = format_catalogue_line(record);
    std::memcpy(block + fill, line.text(), line.length);
    fill += static_cast<int32_t>(line.length);
    block[fill++] = '\r';
    block[fill++] = '\n';
  }

  void write_out() {
    if (fill > 0 && error == 0) error = system.write_file(file, block, fill);
    fill = 0;
  }
};

// Reads the zone to its end and puts the line of every whole record; a
// part record at the end is ignored. The failure, if any.
std::string convert_records(system_interface& system, file_id zone,
                            const std::string& zone_file_name,
                            const std::string& converted_file_name, line_output& out,
                            conversion_blocks& blocks, conversion_progress& progress,
                            uint64_t& stars) {
  constexpr int32_t capacity = star_record_size * conversion_blocks::records_per_read;
  char* input = blocks.input.get();
  int32_t carried = 0;  // the start of a record cut by the last read
  for (;;) {
    transfer read = system.read_file(zone, input + carried, capacity - carried);
    if (read.error != 0) return failure(zone_file_name, error_text(read.error));
    if (read.count == 0) break;
    int32_t filled = carried + read.count;
    int32_t records = filled / star_record_size;
    for (int32_t at = 0; at < records * star_record_size; at += star_record_size) {
      unsigned char bytes[star_record_size];
      std::memcpy(bytes, input + at, star_record_size);
      star_record record = decode_star_record(bytes);
      correct_star_record(record);
      out.put(record);
    }
    carried = filled - records * star_record_size;
    std::memmove(input, input + records * star_record_size, static_cast<std::size_t>(carried));
    stars += static_cast<uint64_t>(records);
    progress.bytes_read += static_cast<uint64_t>(read.count);
    progress.stars += static_cast<uint64_t>(records);
    if (progress.tick) progress.tick();
    if (out.error != 0) break;
  }
  out.write_out();
  if (out.error != 0) return failure(converted_file_name, error_text(out.error));
  if (stars == 0) return failure(zone_file_name, "empty zone file (no whole record)");
  return {};
}

// With the zone file open: the lines into a new file beside the converted
// file, which then takes its place.
zone_result convert_open_zone(system_interface& system, file_id zone,
                              const std::string& zone_file_name,
                              const std::string& converted_file_name, conversion_blocks& blocks,
                              int slot, conversion_progress& progress) {
  if (system.designates_open_file(converted_file_name, zone)) {
    return {0, failure(zone_file_name,
                       "the converted file " + converted_file_name + " is the zone file itself")};
  }
  temporary_file part = system.create_beside(converted_file_name);
  if (part.error != 0) return {0, failure(converted_file_name, error_text(part.error))};
  hold_for_removal(slot, part.name);

  line_output out{system, part.handle, blocks.output.get()};
  zone_result result;
  result.failure = convert_records(system, zone, zone_file_name, converted_file_name, out, blocks,
                                   progress, result.stars);
  int32_t closed = system.close_file(part.handle);
  if (result.failure.empty() && closed != 0) {
    result.failure = failure(converted_file_name, error_text(closed));
  }
  if (result.failure.empty()) {
    if (int32_t replaced = system.replace_file(part.name, converted_file_name)) {
      result.failure = failure(converted_file_name, error_text(replaced));
    }
  }
  if (!result.failure.empty()) (void)system.remove_file(part.name);
  release_slot(slot);
  return result;
}

}  // namespace

zone_result convert_zone_in_blocks(system_interface& system, const std::string& zone_file_name,
                                   const std::string& converted_file_name,
                                   conversion_blocks& blocks, int slot,
                                   conversion_progress& progress) {
  directory_entry entry = system.find_entry(zone_file_name);
  if (!entry.found) return {0, failure(zone_file_name, error_text(error_file_not_found))};
  if (entry.directory) return {0, failure(zone_file_name, "Is a directory")};
  opened_file zone = system.open_for_reading(zone_file_name);
  if (zone.error != 0) return {0, failure(zone_file_name, error_text(zone.error))};
  zone_result result = convert_open_zone(system, zone.handle, zone_file_name, converted_file_name,
                                         blocks, slot, progress);
  (void)system.close_file(zone.handle);  // only read: nothing of it can be lost
  return result;
}
