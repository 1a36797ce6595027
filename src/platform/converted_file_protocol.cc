#include "platform/converted_file_protocol.h"

#include <utility>

#include "platform/file_closer.h"
#include "platform/temporary_name.h"

converted_file_replacement::~converted_file_replacement() { abandon(); }

void converted_file_replacement::abandon() {
  if (abandoned_) return;
  abandoned_ = true;
  slot_change change(slot_);
  if (!new_name_.empty()) {
    // Removed while still held, then let go.
    (void)system_.remove_file(directory_, new_name_);
    change.release(held_file_kind::temporary);
  }
  if (new_file_ != no_file) (void)system_.close_file(new_file_);
  system_.release_name(directory_, held_, name_);
  change.release(held_file_kind::placeholder);
}

protocol_step converted_file_replacement::hold_name() {
  slot_change change(slot_);
  if (change.interrupted()) return {{}, true};
  name_hold held = system_.hold_name(directory_, name_);
  held_ = held.value;
  if (held_.in_use) return {{}, false, true};
  if (held_.not_regular != entry_kind::absent) return {{}, false, false, held_.not_regular};
  if (held.error) return {std::move(held.error)};
  if (held_.created) change.hold(held_file_kind::placeholder, directory_, name_);
  return {};
}

void converted_file_replacement::remove_left(const std::vector<std::string>& left_files) {
  for (const std::string& left : left_files) (void)system_.remove_unless_held(directory_, left);
}

protocol_step converted_file_replacement::create_beside() {
  slot_change change(slot_);
  if (change.interrupted()) return {{}, true};
  std::string stem = temporary_stem_of(name_);
  for (;;) {
    // Never readable by more than the file it replaces.
    opened_file made = system_.create_exclusive(directory_, temporary_name(stem), replaced_file());
    if (made.error.kind == error_kind::exists) continue;  // another's, drawn by chance
    if (made.error) return {std::move(made.error)};
    new_name_ = std::move(made.value.name);
    new_file_ = made.value.handle;
    change.hold(held_file_kind::temporary, directory_, new_name_);
    return {};
  }
}

protocol_step converted_file_replacement::replace(bool write_through, file_closer* closer) {
  {
    slot_change change(slot_);
    if (change.interrupted()) return {{}, true};
    // Another program may have put a link, a FIFO or a device at the name
    // since it was held: that is left as it is too.
    if (entry_kind there = system_.kind_of_entry(directory_, name_);
        refused_as_not_regular(there)) {
      return {{}, false, false, there};
    }
    if (system_error error =
            system_.replace_held(directory_, new_name_, new_file_, held_, name_, write_through)) {
      return {std::move(error)};
    }
    new_name_.clear();
    change.release(held_file_kind::temporary);
    change.release(held_file_kind::placeholder);
    count_put_in_place();
  }
  // The replaced file, if the system left it open. Its last close lets go
  // of its data, which takes long for a big one: the closer's, if any. An
  // empty file the hold made is closed at once.
  name_holding replaced = std::exchange(held_, {});
  if (replaced.handle != no_file) {
    if (closer != nullptr && !replaced.created) {
      closer->close(replaced.handle);
    } else {
      (void)system_.close_file(replaced.handle);
    }
  }
  system_error closed = system_.close_file(new_file_);
  new_file_ = no_file;
  return {std::move(closed)};
}

std::unordered_map<std::string, std::vector<std::string>> left_files_by_stem(
    system_interface& system, file_id directory, const std::string& directory_part) {
  std::unordered_map<std::string, std::vector<std::string>> by_stem;
  for (std::string& name : system.list_directory(directory, directory_part)) {
    if (!is_temporary_name(last_path_component(name))) continue;
    by_stem[std::string(stem_of_temporary(name))].push_back(std::move(name));
  }
  return by_stem;
}

system_error flush_new_name(system_interface& system, file_id directory,
                            const std::string& directory_part, const std::string& name) {
  system_error error = system.flush_directory(directory, directory_part);
  if (error.kind != error_kind::access_denied) return error;
  return system.flush_file_system(directory, name);
}

system_error new_names_flush::make_sure_of(uint64_t replaced, file_id directory,
                                           const std::string& directory_part,
                                           const std::string& name) {
  if (replaced <= flushed_through_) return {};
  uint64_t replaced_before = replaced_.load();
  system_error error = flush_new_name(system_, directory, directory_part, name);
  if (!error) flushed_through_ = replaced_before;
  return error;
}
