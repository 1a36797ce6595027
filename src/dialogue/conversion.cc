// The conversion reads one record per request and asks for the zone file's
// size anew after each record, so records appended while it runs are
// converted too and records cut off are not read. Nothing is read ahead.
//
// A zone file on disk is read at the position the conversion keeps itself
// and its size found by seeking its end, the cheapest requests there are;
// a pipe or a device keeps the plain read and size requests.
#include "dialogue/conversion.h"

#include <cstring>

#include "catalogue/catalogue_line.h"
#include "catalogue/correction.h"
#include "catalogue/star_record.h"
#include "inout/block_buffer.h"
#include "inout/io_check.h"
#include "platform/windows_error_codes.h"

namespace {

constexpr std::string_view line_end = "\r\n";

// The converted file while its zone is converted.
struct converted_file {
  system_interface& system;
  file_id handle;
  bool character_device;
  block_buffer buffer;

  int32_t operator()(const char* data, int32_t size) {
    return system.write_file(handle, data, size).code;
  }
};

// The line goes into the buffer with its line end, which is put in the
// room after its last column, so that it is copied in one piece.
void write_line(converted_file& file, catalogue_line& line) {
  std::memcpy(line.text() + line.length, line_end.data(), line_end.size());
  put_text(file.buffer, {line.text(), line.length + line_end.size()}, file);
  if (file.character_device) write_buffered(file.buffer, file);
}

// The zone file being read.
struct zone_file {
  file_id handle;
  bool on_disk;
  uint64_t position = 0;  // only this program moves it
};

// Reads the next record; a record cut short is I/O error 100.
void read_record(system_interface& system, zone_file& zone,
                 unsigned char (&bytes)[star_record_size]) {
  transfer read = zone.on_disk
                      ? system.read_file_at(zone.handle, bytes, star_record_size, zone.position)
                      : system.read_file(zone.handle, bytes, star_record_size);
  leave_io_error(read.error.code);
  if (read.value < star_record_size) leave_io_error(io_error_short_record);
  zone.position += star_record_size;
}

// The zone file is at its end when no whole record lies after its position.
bool at_end_of_zone(system_interface& system, const zone_file& zone) {
  file_size size = zone.on_disk ? system.size_at_end(zone.handle) : system.size_of(zone.handle);
  leave_io_error(size.error.code);
  return zone.position / star_record_size >= size.value / star_record_size;
}

// The records from the first to the one that ends the zone file, each
// with its I/O checks; the star count.
int32_t convert_records(system_interface& system, zone_file& zone, converted_file& converted) {
  int32_t stars = 0;
  bool at_end = false;
  while (!at_end) {
    ++stars;
    unsigned char bytes[star_record_size];
    read_record(system, zone, bytes);
    io_check();

    star_record record = decode_star_record(bytes);
    correct_star_record(record);
    catalogue_line line = format_catalogue_line(record);
    write_line(converted, line);
    io_check();

    at_end = at_end_of_zone(system, zone);
    io_check();
  }
  write_buffered(converted.buffer, converted);
  return stars;
}

// The names the dialogue's file interface takes: a longer one is refused
// as a name the file system refuses (3), before the system sees it.
opened_file opened_unless_too_long(const std::string& name, const auto& open) {
  if (beyond_dialogue_name_length(name)) {
    opened_file refused;
    refused.error = {error_path_not_found, error_kind::path_not_found, {}};
    return refused;
  }
  return open();
}

}  // namespace

bool zone_file_exists(system_interface& system, const std::string& zone_file_name) {
  if (beyond_dialogue_name_length(zone_file_name)) return false;  // not there for the dialogue
  directory_entry entry = system.find_entry(zone_file_name);
  return entry.found && !entry.directory;
}

int32_t convert_zone(system_interface& system, const std::string& zone_file_name,
                     const std::string& converted_file_name) {
  opened_file zone = opened_unless_too_long(
      zone_file_name, [&] { return system.open_for_reading(zone_file_name); });
  leave_io_error(zone.error.code);
  io_check();

  opened_file created = opened_unless_too_long(converted_file_name, [&] {
    return system.create_for_writing(converted_file_name, zone.value.handle);
  });
  leave_io_error(created.error.code);
  if (!created.error && created.value.kind == file_kind::unknown) {
    (void)system.close_file(created.value.handle);  // 105 is the failure to report
    leave_io_error(io_error_unusable_output);
  }
  io_check();

  zone_file zone_read{zone.value.handle, zone.value.kind == file_kind::disk};
  bool device = created.value.kind == file_kind::character_device;
  converted_file converted{system, created.value.handle, device, {}};
  int32_t stars = convert_records(system, zone_read, converted);
  leave_io_error(system.close_file(created.value.handle).code);
  io_check();
  leave_io_error(system.close_file(zone.value.handle).code);
  io_check();
  return stars;
}
