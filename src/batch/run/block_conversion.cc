// One zone's conversion: its zone file opened, its destination chosen,
// its records read in blocks and written through the output block.
#include "batch/run/block_conversion.h"

#include <algorithm>
#include <cstring>

#include "batch/output/converted_file_destination.h"
#include "batch/output/record_output.h"
#include "batch/output/standard_output_destination.h"
#include "batch/table/table_piece_destination.h"
#include "batch/table/table_place_destination.h"
#include "batch/table/table_run_destination.h"

namespace {

zone_result failed_because(const std::string& file, const std::string& reason,
                           system_error error = {}) {
  return {0, file + ": " + reason, std::move(error), false};
}

// The failure of a request, in the system's own words.
zone_result failed(const std::string& file, const system_error& error) {
  return failed_because(file, error.reason, error);
}

zone_result failed(const status& step) { return {0, step.message(), step.error(), false}; }

// Reads the zone to its end, or as much as the destination takes of it, and puts every
// whole record in the format, chosen once for each block read, so that no
// record asks; a part record at the end is ignored. A zone file that ends
// before limit fails. The failure, if any.
zone_result convert_records_in_format(output_format format, system_interface& system, file_id zone,
                                      const zone_job& job, record_output& out,
                                      const row_destination& to, conversion_blocks& blocks,
                                      conversion_progress& progress) {
  uint64_t limit = to.zone_bytes_to_read();
  constexpr int32_t capacity = star_record_size * conversion_blocks::records_per_read;
  char* input = blocks.input.get();
  int32_t carried = 0;  // the start of a record cut by the last read
  uint64_t stars = 0;
  uint64_t taken = 0;  // bytes read
  while (taken < limit) {
    auto wanted = static_cast<int32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(capacity - carried), limit - taken));
    transfer read = system.read_file(zone, input + carried, wanted);
    if (read.error) return failed(job.zone_file_name, read.error);
    if (read.value == 0) break;
    taken += static_cast<uint64_t>(read.value);
    int32_t filled = carried + read.value;
    int32_t records = filled / star_record_size;
    out.put_records(format, input, records);
    carried = filled - records * star_record_size;
    std::memmove(input, input + records * star_record_size, static_cast<std::size_t>(carried));
    stars += static_cast<uint64_t>(records);
    progress.bytes_read += static_cast<uint64_t>(read.value);
    progress.stars += static_cast<uint64_t>(records);
    if (progress.tick) progress.tick();
    if (out.error()) break;
  }
  out.finish(format, job.zone, stars);
  if (out.error()) return failed(to.name(), out.error());
  if (limit != whole_zone_file && taken < limit) {
    return failed_because(job.zone_file_name, "shorter than when the run began (" +
                                                  std::to_string(limit) + " bytes, " +
                                                  std::to_string(taken) + " now)");
  }
  if (stars == 0) return failed_because(job.zone_file_name, "empty zone file (no whole record)");
  return {stars, {}, {}, false, carried};
}

// Whether name, following links, is the file open as file: the same
// name, another spelling of it, a hard or a symbolic link.
bool designates_open_file(system_interface& system, const std::string& name, file_id file) {
  std::optional<file_identity> named = system.identity_of(name);
  return named && named == system.facts_of(file).identity;
}

// With the zone file open: the destination begun, the records through the
// output block into it, then committed. The failure, if any.
zone_result write_through(system_interface& system, file_id zone, const zone_job& job,
                          row_destination& to, conversion_blocks& blocks,
                          const converter_settings& settings, conversion_progress& progress) {
  if (status begun = to.begin(); begun.failed()) return failed(begun);
  record_output out(to, blocks.output.get(), conversion_blocks::output_size, *settings.names);
  if (to.takes_table_rows(settings.format)) {
    out.begin_zone_rows(settings.format, job.zone);
  } else {
    out.begin(settings.format, true);
  }
  zone_result result =
      convert_records_in_format(settings.format, system, zone, job, out, to, blocks, progress);
  if (!result.message.empty()) return result;
  uint64_t zone_file_bytes =
      result.stars * star_record_size + static_cast<uint64_t>(result.bytes_ignored);
  written_rows rows{
      .bytes = out.written(), .data_sum = out.data_sum(), .zone_file_bytes = zone_file_bytes};
  if (status committed = to.commit(rows, result); committed.failed()) {
    return failed(committed);
  }
  return result;
}

// The one path of every zone, whatever its destination: after a failure
// at any step, the destination aborted, and the failure judged by it.
zone_result convert_through(system_interface& system, file_id zone, const zone_job& job,
                            row_destination& to, conversion_blocks& blocks,
                            const converter_settings& settings, conversion_progress& progress) {
  zone_result result = write_through(system, zone, job, to, blocks, settings, progress);
  if (!result.message.empty()) {
    to.abort();
    to.judge(result);
  }
  return result;
}

// The zone's destination, chosen once: standard output, its place in the
// table, a piece of the table, or its converted file (unless that is the
// zone file itself); the zone converted into it.
zone_result convert_open_zone(system_interface& system, file_id zone, const zone_job& job,
                              conversion_blocks& blocks, const converter_settings& settings,
                              conversion_progress& progress) {
  if (settings.to_standard_output) {
    standard_output_destination to(system);
    return convert_through(system, zone, job, to, blocks, settings, progress);
  }
  if (settings.into_table && settings.sorted_runs != nullptr) {
    table_run_destination to(job, *settings.sorted_runs, settings.sort_key);
    return convert_through(system, zone, job, to, blocks, settings, progress);
  }
  if (settings.into_table && job.table != no_file) {
    table_place_destination to(system, job, settings.flush);
    return convert_through(system, zone, job, to, blocks, settings, progress);
  }
  if (settings.into_table) {
    table_piece_destination to(system, job.converted_file_name, settings.directory, settings.slot,
                               job.table_like);
    return convert_through(system, zone, job, to, blocks, settings, progress);
  }
  if (designates_open_file(system, job.converted_file_name, zone)) {
    return {0, converted_into_zone_file(job), {}, false};
  }
  converted_file_destination to(system, job.converted_file_name, job.left_files, settings.directory,
                                settings.slot, settings.flush, settings.closer);
  return convert_through(system, zone, job, to, blocks, settings, progress);
}

}  // namespace

std::string converted_into_zone_file(const zone_job& job, const std::string& other_zone_file) {
  std::string what = job.zone_file_name + ": the converted file " + job.converted_file_name;
  return what + (other_zone_file.empty() ? " is the zone file itself"
                                         : " is the listed zone file " + other_zone_file);
}

opened_zone open_zone_file(system_interface& system, const std::string& name) {
  opened_zone zone;
  zone.entry = system.find_entry(name);
  if (zone.entry.found && zone.entry.directory) {
    zone.open_failure = failed_because(name, "Is a directory");
    zone.open_failure.zone_file_missing = true;
    return zone;
  }
  // A zone file holds records: a device, which may never end (/dev/zero)
  // or wait on its hardware, is refused before it is opened, and again by
  // what was opened, should the name have been changed meanwhile.
  if (zone.entry.found && zone.entry.device) {
    zone.open_failure = failed_because(name, "not a regular file");
    return zone;
  }
  // Opened even when not found, for the system's own reason.
  opened_file opened = system.open_for_reading(name);
  zone.file = owned(system, opened);
  error_kind error = opened.error.kind;
  if (error == error_kind::none && opened.value.kind == file_kind::character_device) {
    (void)zone.file.close();
    zone.open_failure = failed_because(name, "not a regular file");
    return zone;
  }
  if (error == error_kind::none) return zone;
  zone.open_failure = failed(name, opened.error);
  zone.open_failure.zone_file_missing = !zone.entry.found && (error == error_kind::file_not_found ||
                                                              error == error_kind::path_not_found);
  return zone;
}

zone_result convert_zone_in_blocks(system_interface& system, const zone_job& job,
                                   conversion_blocks& blocks, const converter_settings& settings,
                                   conversion_progress& progress) {
  opened_zone opened = open_zone_file(system, job.zone_file_name);
  if (!opened.is_open()) return opened.open_failure;
  zone_result result =
      convert_open_zone(system, opened.file.get(), job, blocks, settings, progress);
  (void)opened.file.close();  // only read: nothing of it can be lost
  return result;
}
