// The converted file's steps as the converted-file protocol takes them,
// and what a refusal among them says of the directory.
#include "batch/output/converted_file_destination.h"

#include <utility>

#include "batch/saying/protocol_failure.h"

converted_file_destination::converted_file_destination(system_interface& system, std::string name,
                                                       std::vector<std::string> left_files,
                                                       file_id directory, int slot, bool flush,
                                                       file_closer* closer)
    : system_(system),
      name_(std::move(name)),
      left_files_(std::move(left_files)),
      flush_(flush),
      closer_(closer),
      replacement_(system, name_, directory, slot) {}

status converted_file_destination::begin() {
  if (protocol_step held = replacement_.hold_name(); !held.done()) {
    // Refused a name that is not there, the directory refused it; refused
    // one that is, the file may be the only one.
    refused_by_directory_ =
        held.error.kind == error_kind::access_denied && !system_.find_entry(name_).found;
    return protocol_failure(name_, held);
  }
  // Held now: no conversion into this name writes any of them.
  replacement_.remove_left(left_files_);
  if (protocol_step made = replacement_.create_beside(); !made.done()) {
    // A new name refused is the directory's refusal.
    refused_by_directory_ = made.error.kind == error_kind::access_denied;
    return protocol_failure(name_, made);
  }
  return {};
}

system_error converted_file_destination::write(const char* bytes, int32_t size) {
  return system_.write_file(replacement_.new_file(), bytes, size);
}

system_error converted_file_destination::write_at(const char* bytes, int32_t size,
                                                  uint64_t position) {
  return system_.write_file_at(replacement_.new_file(), bytes, size, position);
}

status converted_file_destination::commit(const written_rows& /*rows*/, zone_result& converted) {
  if (flush_) {
    if (status flushed = status::of_file(name_, system_.flush_file(replacement_.new_file()));
        flushed.failed()) {
      return flushed;
    }
  }
  if (protocol_step replaced = replacement_.replace(flush_, closer_); !replaced.done()) {
    return protocol_failure(name_, replaced);
  }
  converted.took_new_name = true;
  return {};
}
