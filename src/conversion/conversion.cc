// The conversion reads one record per request and asks for the zone file's
// size anew after each record, so records appended while it runs are
// converted too and records cut off are not read. Nothing is read ahead.
#include "conversion/conversion.h"

#include <cstring>

#include "catalogue/catalogue_line.h"
#include "catalogue/correction.h"
#include "catalogue/star_record.h"
#include "inout/block_buffer.h"
#include "inout/io_check.h"

namespace {

constexpr std::string_view line_end = "\r\n";

// The converted file while its zone is converted.
struct converted_file {
  system_interface& system;
  file_id handle;
  bool character_device;
  block_buffer buffer;

  int32_t operator()(const char* data, int32_t size) {
    return system.write_file(handle, data, size);
  }
};

// The line goes into the buffer with its line end, which is put in the
// room after its last column, so that it is copied in one piece.
void write_line(converted_file& file, catalogue_line& line) {
  std::memcpy(line.text() + line.length, line_end.data(), line_end.size());
  put_text(file.buffer, {line.text(), line.length + line_end.size()}, file);
  if (file.character_device) write_out(file.buffer, file);
}

// Reads the next record; a record cut short is I/O error 100.
void read_record(system_interface& system, file_id zone, unsigned char (&bytes)[star_record_size]) {
  transfer read = system.read_file(zone, bytes, star_record_size);
  leave_io_error(read.error);
  if (read.count < star_record_size) leave_io_error(io_error_short_record);
}

// The zone file is at its end when no whole record lies after position.
bool at_end_of_zone(system_interface& system, file_id zone, uint64_t position) {
  file_size size = system.size_of(zone);
  leave_io_error(size.error);
  return position / star_record_size >= size.bytes / star_record_size;
}

}  // namespace

bool zone_file_exists(system_interface& system, const std::string& zone_file_name) {
  directory_entry entry = system.find_entry(zone_file_name);
  return entry.found && !entry.directory;
}

int32_t convert_zone(system_interface& system, const std::string& zone_file_name,
                     const std::string& converted_file_name) {
  opened_file zone = system.open_for_reading(zone_file_name);
  leave_io_error(zone.error);
  io_check();

  opened_file created = system.create_for_writing(converted_file_name, zone.handle);
  leave_io_error(created.error);
  if (created.error == 0 && created.kind == file_kind::unknown) {
    (void)system.close_file(created.handle);  // 105 is the failure to report
    leave_io_error(io_error_unusable_output);
  }
  io_check();

  converted_file converted{system, created.handle, created.kind == file_kind::character_device, {}};
  int32_t stars = 0;
  uint64_t position = 0;  // only this program moves the zone file's position
  bool at_end = false;
  while (!at_end) {
    ++stars;
    unsigned char bytes[star_record_size];
    read_record(system, zone.handle, bytes);
    io_check();
    position += star_record_size;

    star_record record = decode_star_record(bytes);
    correct_star_record(record);
    catalogue_line line = format_catalogue_line(record);
    write_line(converted, line);
    io_check();

    at_end = at_end_of_zone(system, zone.handle, position);
    io_check();
  }

  write_out(converted.buffer, converted);
  leave_io_error(system.close_file(created.handle));
  io_check();
  leave_io_error(system.close_file(zone.handle));
  io_check();
  return stars;
}
