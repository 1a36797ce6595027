#include "batch/block_conversion.h"

#include <cstring>

#include "batch/record_output.h"
#include "catalogue/correction.h"
#include "inout/io_error.h"
#include "platform/interrupt.h"

namespace {

zone_result failed_because(const std::string& file, const std::string& reason, int32_t error = 0) {
  return {0, file + ": " + reason, error, false};
}

// The failure of a request, in the system's own words.
zone_result failed(system_interface& system, const std::string& file, int32_t error) {
  return failed_because(file, system.reason_for(error), error);
}

zone_result interrupted(const std::string& file) { return failed_because(file, "interrupted"); }

// Reads the zone to its end and puts every whole record in the format; a
// part record at the end is ignored. The failure, if any.
template <output_format format>
zone_result convert_records_in_blocks(system_interface& system, file_id zone, const zone_job& job,
                                      record_output& out, conversion_blocks& blocks,
                                      conversion_progress& progress) {
  constexpr int32_t capacity = star_record_size * conversion_blocks::records_per_read;
  char* input = blocks.input.get();
  int32_t carried = 0;  // the start of a record cut by the last read
  uint64_t stars = 0;
  for (;;) {
    transfer read = system.read_file(zone, input + carried, capacity - carried);
    if (read.error != 0) return failed(system, job.zone_file_name, read.error);
    if (read.count == 0) break;
    int32_t filled = carried + read.count;
    int32_t records = filled / star_record_size;
    for (int32_t at = 0; at < records * star_record_size; at += star_record_size) {
      unsigned char bytes[star_record_size];
      std::memcpy(bytes, input + at, star_record_size);
      star_record record = decode_star_record(bytes);
      correct_star_record(record);
      out.put<format>(record);
    }
    carried = filled - records * star_record_size;
    std::memmove(input, input + records * star_record_size, static_cast<std::size_t>(carried));
    stars += static_cast<uint64_t>(records);
    progress.bytes_read += static_cast<uint64_t>(read.count);
    progress.stars += static_cast<uint64_t>(records);
    if (progress.tick) progress.tick();
    if (out.error() != 0) break;
  }
  out.finish(format, job.zone, stars);
  if (out.error() != 0) {
    bool to_output = out.to_standard_output();
    zone_result lost =
        failed(system, to_output ? "standard output" : job.converted_file_name, out.error());
    lost.output_failed = to_output;
    return lost;
  }
  if (stars == 0) return failed_because(job.zone_file_name, "empty zone file (no whole record)");
  return {stars, {}, 0, false, carried};
}

// The zone's records into out, in the format: chosen once for the zone, so
// that no record asks.
zone_result convert_records_in_format(output_format format, system_interface& system, file_id zone,
                                      const zone_job& job, record_output& out,
                                      conversion_blocks& blocks, conversion_progress& progress) {
  switch (format) {
    case output_format::fits:
      return convert_records_in_blocks<output_format::fits>(system, zone, job, out, blocks,
                                                            progress);
    case output_format::csv:
      return convert_records_in_blocks<output_format::csv>(system, zone, job, out, blocks,
                                                           progress);
    case output_format::text:
      break;
  }
  return convert_records_in_blocks<output_format::text>(system, zone, job, out, blocks, progress);
}

// The converted file's name while the zone is converted: held, and the
// new file written beside it, in the run's directory of the converted
// files. The new file stays open, and so held against other runs, until
// it has taken the name. Whatever is not put in place by replace() goes
// when this ends; every file made or put in place is so within a change
// of the slot, so that an interrupt leaves none of them.
class claimed_converted_file {
 public:
  claimed_converted_file(system_interface& system, const std::string& name,
                         const converter_settings& settings)
      : system_(system), name_(name), slot_(settings.slot), directory_(settings.directory) {}
  claimed_converted_file(const claimed_converted_file&) = delete;
  claimed_converted_file& operator=(const claimed_converted_file&) = delete;

  ~claimed_converted_file() {
    slot_change change(slot_);
    if (!part_.empty()) {
      // Removed while still held, then let go.
      (void)system_.remove_file(directory_, part_);
      change.release(held_file_kind::temporary);
    }
    if (part_file_ != no_file) (void)system_.close_file(part_file_);
    system_.end_claim(directory_, claim_, name_);
    change.release(held_file_kind::placeholder);
  }

  // Holds the name, as the dialogue holds the file it writes.
  zone_result claim() {
    slot_change change(slot_);
    if (change.interrupted()) return interrupted(name_);
    claim_ = system_.claim_name(directory_, name_);
    if (claim_.in_use) return failed_because(name_, "being written by another conversion");
    if (claim_.error != 0) return failed(system_, name_, claim_.error);
    if (claim_.created) change.hold(held_file_kind::placeholder, directory_, name_);
    return {};
  }

  // The files that runs ended while converting into it left beside it,
  // unless a conversion still writes them.
  void remove_left(const std::vector<std::string>& left_files) {
    for (const std::string& left : left_files) (void)system_.remove_if_left(directory_, left);
  }

  // The new file beside it, open for writing.
  zone_result create_part(file_id& handle) {
    slot_change change(slot_);
    if (change.interrupted()) return interrupted(name_);
    temporary_file part = system_.create_beside(directory_, name_);
    if (part.error != 0) return failed(system_, name_, part.error);
    part_ = part.name;
    part_file_ = part.handle;
    change.hold(held_file_kind::temporary, directory_, part_);
    handle = part.handle;
    return {};
  }

  // The complete new file takes the name, and is then closed.
  zone_result replace(bool write_through) {
    {
      slot_change change(slot_);
      if (change.interrupted()) return interrupted(name_);
      if (int32_t error = system_.replace_claimed(directory_, part_, part_file_, claim_, name_,
                                                  write_through)) {
        return failed(system_, name_, error);
      }
      part_.clear();
      change.release(held_file_kind::temporary);
      change.release(held_file_kind::placeholder);
    }
    int32_t closed = system_.close_file(part_file_);
    part_file_ = no_file;
    if (closed != 0) return failed(system_, name_, closed);
    return {};
  }

 private:
  system_interface& system_;
  const std::string& name_;
  int slot_;
  file_id directory_;
  name_claim claim_;
  std::string part_;             // the new file's name while it is there
  file_id part_file_ = no_file;  // the new file, open until it has the name
};

// With the zone file open and the name held: the lines into the new file,
// flushed, which then takes the name.
zone_result convert_open_zone(system_interface& system, file_id zone, const zone_job& job,
                              claimed_converted_file& converted, conversion_blocks& blocks,
                              const converter_settings& settings, conversion_progress& progress) {
  file_id part = no_file;
  if (zone_result made = converted.create_part(part); !made.message.empty()) return made;
  record_output out(system, part, blocks.output.get(), conversion_blocks::output_size);
  out.begin(settings.format, true);
  zone_result result =
      convert_records_in_format(settings.format, system, zone, job, out, blocks, progress);
  if (result.message.empty() && settings.flush) {
    if (int32_t error = system.flush_file(part))
      result = failed(system, job.converted_file_name, error);
  }
  if (!result.message.empty()) return result;
  zone_result replaced = converted.replace(settings.flush);
  return replaced.message.empty() ? result : replaced;
}

}  // namespace

std::string converted_into_zone_file(const zone_job& job, const std::string& other_zone_file) {
  std::string what = job.zone_file_name + ": the converted file " + job.converted_file_name;
  return what + (other_zone_file.empty() ? " is the zone file itself"
                                         : " is the listed zone file " + other_zone_file);
}

zone_status status_of(const zone_result& result) {
  if (result.message.empty()) return zone_status::converted;
  return result.zone_file_missing ? zone_status::missing : zone_status::failed;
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
  zone.file = system.open_for_reading(name);
  int32_t error = zone.file.error;
  if (error == 0 && zone.file.kind == file_kind::character_device) {
    (void)system.close_file(zone.file.handle);
    zone.file = {};
    zone.open_failure = failed_because(name, "not a regular file");
    return zone;
  }
  if (error == 0) return zone;
  zone.open_failure = failed(system, name, error);
  zone.open_failure.zone_file_missing =
      !zone.entry.found && (error == error_file_not_found || error == error_path_not_found);
  return zone;
}

zone_result convert_zone_in_blocks(system_interface& system, const zone_job& job,
                                   conversion_blocks& blocks, const converter_settings& settings,
                                   conversion_progress& progress) {
  const std::string& name = job.zone_file_name;
  opened_zone opened = open_zone_file(system, name);
  if (!opened.is_open()) return opened.open_failure;
  const opened_file& zone = opened.file;
  zone_result result;
  if (settings.to_standard_output) {
    record_output out(system, no_file, blocks.output.get(), conversion_blocks::output_size);
    result =
        convert_records_in_format(settings.format, system, zone.handle, job, out, blocks, progress);
  } else if (system.designates_open_file(job.converted_file_name, zone.handle)) {
    result = {0, converted_into_zone_file(job), 0, false};
  } else {
    claimed_converted_file converted(system, job.converted_file_name, settings);
    result = converted.claim();
    if (result.message.empty()) {
      // Held now: no conversion into this name writes any of them.
      converted.remove_left(job.left_files);
      result = convert_open_zone(system, zone.handle, job, converted, blocks, settings, progress);
    }
  }
  (void)system.close_file(zone.handle);  // only read: nothing of it can be lost
  return result;
}
