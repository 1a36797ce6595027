#include "batch/run/block_conversion.h"

#include <algorithm>
#include <cstring>

#include "batch/output/record_output.h"
#include "batch/saying/not_regular_file.h"
#include "batch/table/catalogue_table.h"
#include "platform/converted_file_protocol.h"
#include "platform/interrupt.h"
#include "platform/temporary_name.h"

namespace {

zone_result failed_because(const std::string& file, const std::string& reason,
                           system_error error = {}) {
  return {0, file + ": " + reason, std::move(error), false};
}

// The failure of a request, in the system's own words.
zone_result failed(const std::string& file, const system_error& error) {
  return failed_because(file, error.reason, error);
}

// A step of the converted-file protocol that did not end done, for the
// converted file.
zone_result failed_step(const std::string& file, const protocol_step& step) {
  if (step.interrupted) return failed_because(file, "interrupted");
  if (step.in_use) return failed_because(file, "being written by another conversion");
  if (step.not_regular != entry_kind::absent) {
    return failed_because(file, not_regular_file(step.not_regular));
  }
  return failed(file, step.error);
}

// No limit on the bytes read of a zone file: to its end.
constexpr uint64_t whole_zone_file = UINT64_MAX;

// Reads the zone to its end, or its first limit bytes, and puts every
// whole record in the format, chosen once for each block read, so that no
// record asks; a part record at the end is ignored. A zone file that ends
// before limit fails. The failure, if any.
zone_result convert_records_in_format(output_format format, system_interface& system, file_id zone,
                                      const zone_job& job, record_output& out,
                                      conversion_blocks& blocks, conversion_progress& progress,
                                      uint64_t limit = whole_zone_file) {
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
  if (out.error()) {
    bool to_output = out.to_standard_output();
    zone_result lost = failed(to_output ? "standard output" : job.converted_file_name, out.error());
    lost.output_failed = to_output;
    return lost;
  }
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

// With the zone file open and the name held: the lines into the new file,
// flushed, which then takes the name.

zone_result convert_open_zone(system_interface& system, file_id zone, const zone_job& job,
                              converted_file_replacement& converted, conversion_blocks& blocks,
                              const converter_settings& settings, conversion_progress& progress) {
  const std::string& name = job.converted_file_name;
  if (protocol_step made = converted.create_beside(); !made.done()) {
    // A new name refused is the directory's refusal.
    zone_result refused = failed_step(name, made);
    refused.stops_run = made.error.kind == error_kind::access_denied;
    return refused;
  }
  file_id part = converted.new_file();
  record_output out(system, part, blocks.output.get(), conversion_blocks::output_size);
  out.begin(settings.format, true);
  zone_result result =
      convert_records_in_format(settings.format, system, zone, job, out, blocks, progress);
  if (result.message.empty() && settings.flush) {
    if (system_error error = system.flush_file(part)) result = failed(name, error);
  }
  if (!result.message.empty()) return result;
  protocol_step replaced = converted.replace(settings.flush);
  return replaced.done() ? result : failed_step(name, replaced);
}

// With the zone file open: its rows into a piece of the catalogue table,
// not flushed (the table is, once they are in it).
zone_result convert_into_piece(system_interface& system, file_id zone, const zone_job& job,
                               conversion_blocks& blocks, const converter_settings& settings,
                               conversion_progress& progress) {
  const std::string& table = job.converted_file_name;
  zone_piece piece;
  piece.slot = settings.slot;
  {
    slot_change change(settings.slot);
    if (change.interrupted()) return failed_because(table, "interrupted");
    std::string stem = temporary_stem_of(table);
    for (;;) {
      opened_file made =
          system.create_exclusive(settings.directory, temporary_name(stem), job.table_like);
      if (made.error.kind == error_kind::exists) continue;  // another's, drawn by chance
      if (made.error) return failed(table, made.error);
      piece.name = std::move(made.value.name);
      piece.file = made.value.handle;
      change.hold(held_file_kind::temporary, settings.directory, piece.name);
      break;
    }
  }
  record_output out(system, piece.file, blocks.output.get(), conversion_blocks::output_size);
  out.begin_zone_rows(settings.format, job.zone);
  zone_result result =
      convert_records_in_format(settings.format, system, zone, job, out, blocks, progress);
  if (!result.message.empty()) {
    remove_piece(system, settings.directory, piece);
    return result;
  }
  piece.bytes = out.written();
  piece.data_sum = out.data_sum();
  piece.zone_file_bytes =
      result.stars * star_record_size + static_cast<uint64_t>(result.bytes_ignored);
  result.piece = std::move(piece);
  return result;
}

// With the zone file open: as many bytes of it as it held when the run
// began, its rows written at their place in the table's new file, which
// every converter shares. When flushing, each converter flushes its
// zone's rows as it ends them, as it would a zone's own file: the
// table's flush at the end then has only the rest to do, where it would
// otherwise write the whole table out alone while the converters wait.
zone_result convert_into_place(system_interface& system, file_id zone, const zone_job& job,
                               conversion_blocks& blocks, const converter_settings& settings,
                               conversion_progress& progress) {
  record_output out(system, job.table, blocks.output.get(), conversion_blocks::output_size);
  out.begin_zone_rows_at(settings.format, job.zone, job.table_at);
  zone_result result = convert_records_in_format(settings.format, system, zone, job, out, blocks,
                                                 progress, job.zone_file_size);
  if (!result.message.empty()) return result;
  if (settings.flush) {
    if (system_error error = system.flush_file_part(job.table, job.table_at, out.written())) {
      return failed(job.converted_file_name, error);
    }
  }
  result.piece.bytes = out.written();
  result.piece.data_sum = out.data_sum();
  result.piece.zone_file_bytes = job.zone_file_size;
  return result;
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
  const std::string& name = job.zone_file_name;
  opened_zone opened = open_zone_file(system, name);
  if (!opened.is_open()) return opened.open_failure;
  file_id zone = opened.file.get();
  zone_result result;
  if (settings.to_standard_output) {
    record_output out(system, no_file, blocks.output.get(), conversion_blocks::output_size);
    // Rows of many zones, one after another: each led by its derived
    // columns, as in a table; text is the lines alone.
    if (format_entry(settings.format).many_zones()) out.begin_zone_rows(settings.format, job.zone);
    result =
        convert_records_in_format(settings.format, system, zone, job, out, blocks, progress);
  } else if (settings.into_table && job.table != no_file) {
    result = convert_into_place(system, zone, job, blocks, settings, progress);
  } else if (settings.into_table) {
    result = convert_into_piece(system, zone, job, blocks, settings, progress);
  } else if (designates_open_file(system, job.converted_file_name, zone)) {
    result = {0, converted_into_zone_file(job), {}, false};
  } else {
    converted_file_replacement converted(system, job.converted_file_name, settings.directory,
                                         settings.slot);
    protocol_step held = converted.hold_name();
    result = held.done() ? zone_result{} : failed_step(job.converted_file_name, held);
    // Refused a name that is not there, the directory refused it; refused
    // one that is, the file may be the only one.
    result.stops_run = held.error.kind == error_kind::access_denied &&
                       !system.find_entry(job.converted_file_name).found;
    if (result.message.empty()) {
      // Held now: no conversion into this name writes any of them.
      converted.remove_left(job.left_files);
      result = convert_open_zone(system, zone, job, converted, blocks, settings, progress);
    }
  }
  (void)opened.file.close();  // only read: nothing of it can be lost
  // The table's disk, full for this zone's rows, is full for every zone's.
  if (settings.into_table && result.error.kind == error_kind::disk_full) result.stops_run = true;
  return result;
}
