#include "platform/test_system.h"

#include <algorithm>
#include <cstring>

#include "inout/io_error.h"
#include "platform/temporary_name.h"

test_system::file& test_system::add_file(const std::string& name, std::string bytes) {
  auto held = hold();
  auto f = std::make_shared<file>();
  f->bytes = std::move(bytes);
  files[name] = f;
  return *f;
}

std::string test_system::contents(const std::string& name) const {
  auto held = hold();
  auto found = files.find(name);
  return found == files.end() ? std::string() : found->second->bytes;
}

bool test_system::exists(const std::string& name) const {
  auto held = hold();
  return files.contains(name);
}

int test_system::open_files() const {
  auto held = hold();
  return static_cast<int>(open.size());
}

test_system::operation_key test_system::key_of(int n) const {
  auto held = hold();
  const std::string& name = log.at(static_cast<std::size_t>(n - 1));
  return {name, static_cast<int>(std::count(log.begin(), log.begin() + n, name))};
}

int32_t test_system::operation(const std::string& name) {
  current_ = {name, ++occurrences_[name]};
  if (before_operation) before_operation(*this, current_);
  log.push_back(name);
  ++operations;
  auto failure = failures.find(current_);
  return failure == failures.end() ? 0 : failure->second;
}

int32_t test_system::read_limit(int32_t size) const {
  return short_reads.contains(current_) ? std::min(size, 1) : size;
}

bool test_system::standard_input_available() {
  auto held = hold();
  return input_available;
}

transfer test_system::read_standard_input(char* buffer, int32_t size) {
  auto held = hold();
  if (int32_t error = operation("read input")) return {0, error};
  ++reads_of_input;
  if (input_pieces.empty()) return {0, 0};
  std::string& piece = input_pieces.front();
  auto count = std::min<std::size_t>(piece.size(), static_cast<std::size_t>(read_limit(size)));
  std::copy_n(piece.data(), count, buffer);
  piece.erase(0, count);
  if (piece.empty()) input_pieces.erase(input_pieces.begin());
  return {static_cast<int32_t>(count), 0};
}

std::optional<file_kind> test_system::standard_output_kind() {
  auto held = hold();
  return output_kind;
}

std::optional<file_identity> test_system::standard_output_identity() {
  return std::nullopt;  // a pipe's, as the tests take it: no file's
}

int32_t test_system::write_standard_output(const char* data, int32_t size) {
  auto held = hold();
  if (int32_t error = operation("write output")) return error;
  output.append(data, static_cast<std::size_t>(size));
  output_writes.emplace_back(data, static_cast<std::size_t>(size));
  return 0;
}

directory_entry test_system::find_entry(const std::string& name) {
  auto held = hold();
  auto found = files.find(name);
  if (found == files.end()) return {};
  const file& entry = *found->second;
  return {true, entry.directory, entry.bytes.size(), entry.kind == file_kind::character_device};
}

opened_file test_system::open_for_reading(const std::string& name) {
  auto held = hold();
  if (int32_t error = operation("open " + name)) return {no_file, error, file_kind::unknown};
  auto found = files.find(name);
  if (found == files.end()) return {no_file, error_file_not_found, file_kind::unknown};
  if (found->second->directory) return {no_file, error_access_denied, file_kind::unknown};
  file_id id = next_id++;
  open[id] = {name, found->second, 0};
  return {id, 0, found->second->kind};
}

opened_file test_system::create_for_writing(const std::string& name, file_id keep) {
  auto held = hold();
  if (int32_t error = operation("create " + name)) return {no_file, error, file_kind::unknown};
  auto found = files.find(name);
  if (found != files.end() && (found->second->directory || found->second->read_only)) {
    return {no_file, error_access_denied, file_kind::unknown};
  }
  if (found != files.end() && open.contains(keep) && open[keep].target == found->second) {
    return {no_file, error_sharing_violation, file_kind::unknown};
  }
  if (found == files.end()) add_file(name, "");
  std::shared_ptr<file> target = files[name];
  if (target->kind == file_kind::disk) target->bytes.clear();
  file_id id = next_id++;
  open[id] = {name, target, 0};
  return {id, 0, target->kind};
}

transfer test_system::read_file(file_id id, void* buffer, int32_t size) {
  auto held = hold();
  open_file& f = open.at(id);
  if (int32_t error = operation("read file " + f.name)) return {0, error};
  int32_t limit = read_limit(size);
  if (!read_size_cycle.empty()) {
    limit = std::min(limit, read_size_cycle[file_reads_++ % read_size_cycle.size()]);
  }
  const std::string& bytes = f.target->bytes;
  std::size_t start = std::min<std::size_t>(f.position, bytes.size());
  std::size_t count = std::min<std::size_t>(bytes.size() - start, static_cast<std::size_t>(limit));
  std::memcpy(buffer, bytes.data() + start, count);
  f.position += count;
  return {static_cast<int32_t>(count), 0};
}

transfer test_system::read_file_at(file_id id, void* buffer, int32_t size, uint64_t position) {
  auto held = hold();
  ++reads_at_position;
  open.at(id).position = position;
  return read_file(id, buffer, size);
}

int32_t test_system::write_file(file_id id, const char* data, int32_t size) {
  auto held = hold();
  open_file& f = open.at(id);
  file_write_sizes.push_back(size);
  if (int32_t error = operation("write file " + f.name)) return error;
  f.target->bytes.append(data, static_cast<std::size_t>(size));
  return 0;
}

int32_t test_system::write_file_at(file_id id, const char* data, int32_t size, uint64_t position) {
  auto held = hold();
  open_file& f = open.at(id);
  if (int32_t error = operation("write file at " + f.name)) return error;
  std::string& bytes = f.target->bytes;
  auto end = static_cast<std::size_t>(position) + static_cast<std::size_t>(size);
  if (bytes.size() < end) bytes.resize(end, '\0');
  bytes.replace(static_cast<std::size_t>(position), static_cast<std::size_t>(size), data,
                static_cast<std::size_t>(size));
  return 0;
}

file_size test_system::size_of(file_id id) {
  auto held = hold();
  open_file& f = open.at(id);
  if (int32_t error = operation("size " + f.name)) return {0, error};
  return {f.target->bytes.size(), 0};
}

bool test_system::standard_error_is_terminal() {
  auto held = hold();
  return error_is_terminal;
}

int32_t test_system::write_standard_error(const char* data, int32_t size) {
  auto held = hold();
  if (int32_t error = operation("write error")) return error;
  error_output.append(data, static_cast<std::size_t>(size));
  return 0;
}

bool test_system::designates_open_file(const std::string& name, file_id id) {
  auto held = hold();
  auto found = files.find(name);
  return found != files.end() && open.contains(id) && open[id].target == found->second;
}

std::optional<file_identity> test_system::identity_of(const std::string& name) {
  auto held = hold();
  auto found = files.find(name);
  bool directory = !name.empty() && (name.back() == '/' || name.back() == '\\');
  if (found == files.end() && directory && !missing_directories.contains(name)) {
    return file_identity{1, std::hash<std::string>()(name)};  // apart from every file's
  }
  if (found == files.end()) return std::nullopt;
  return file_identity{0, reinterpret_cast<uintptr_t>(found->second.get())};
}

namespace {

constexpr name_limits test_name_limits = {255, 4095};

std::string_view directory_part_of(const std::string& name) {
  return std::string_view(name).substr(0, name.size() - last_path_component(name).size());
}

}  // namespace

std::string test_system::temporary_stem(const std::string& name) {
  auto held = hold();
  return ::temporary_stem(directory_part_of(name), last_path_component(name),
                          last_path_component(name), test_name_limits);
}

bool test_system::directory_usable(file_id directory) const {
  auto found = open.find(directory);
  return directory == no_file || (found != open.end() && found->second.target == nullptr);
}

opened_file test_system::open_directory(const std::string& directory_part) {
  auto held = hold();
  std::string name = directory_part.empty() ? "." : directory_part;
  if (int32_t error = operation("open directory " + name)) {
    return {no_file, error, file_kind::unknown};
  }
  if (missing_directories.contains(directory_part)) {
    return {no_file, error_path_not_found, file_kind::unknown};
  }
  file_id id = next_id++;
  open[id] = {name, nullptr, 0};
  return {id, 0, file_kind::unknown};
}

temporary_file test_system::create_beside(file_id directory, const std::string& name) {
  auto held = hold();
  if (!directory_usable(directory)) return {no_file, error_invalid_handle, {}};
  if (int32_t error = operation("create beside " + name)) return {no_file, error, {}};
  std::string temporary = temporary_stem(name) + std::to_string(++temporaries_);
  add_file(temporary, "");
  file_id id = next_id++;
  open[id] = {temporary, files[temporary], 0};
  return {id, 0, temporary};
}

std::vector<std::string> test_system::find_temporaries(file_id directory,
                                                       const std::string& directory_part) {
  auto held = hold();
  std::vector<std::string> found;
  if (!directory_usable(directory)) return found;
  for (const auto& [name, f] : files) {
    if (name.size() - last_path_component(name).size() == directory_part.size() &&
        name.starts_with(directory_part) && is_temporary_name(last_path_component(name))) {
      found.push_back(name);
    }
  }
  return found;
}

bool test_system::remove_if_left(file_id directory, const std::string& temporary) {
  auto held = hold();
  if (!directory_usable(directory)) return false;
  auto found = files.find(temporary);
  if (found == files.end() || found->second->held) return false;
  (void)operation("remove left " + temporary);
  files.erase(found);
  return true;
}

name_claim test_system::claim_name(file_id directory, const std::string& name) {
  auto held = hold();
  if (!directory_usable(directory)) return {no_file, error_invalid_handle, false, false};
  if (int32_t error = operation("claim " + name)) return {no_file, error, false, false};
  auto found = files.find(name);
  if (found != files.end() && (found->second->directory || found->second->read_only)) {
    return {no_file, error_access_denied, false, false};
  }
  if (found != files.end() && found->second->held) {
    return {no_file, error_sharing_violation, true, false};
  }
  bool created = found == files.end();
  if (created) add_file(name, "");
  file_id id = next_id++;
  open[id] = {name, files[name], 0};
  return {id, 0, false, created};
}

int32_t test_system::replace_claimed(file_id directory, const std::string& from, file_id from_file,
                                     name_claim& claim, const std::string& to, bool write_through) {
  auto held = hold();
  // The new file is still open on it, as the real systems keep it held.
  auto made = open.find(from_file);
  if (!directory_usable(directory) || made == open.end() || made->second.name != from) {
    return error_invalid_handle;
  }
  if (int32_t error = operation("replace " + to)) return error;
  auto found = files.find(to);
  if (found != files.end() && found->second->directory) return error_access_denied;
  files[to] = files.at(from);
  files.erase(from);
  if (write_through) ++replacements_written_through;
  open.erase(claim.handle);
  claim = {};
  return 0;
}

void test_system::end_claim(file_id directory, name_claim& claim, const std::string& name) {
  auto held = hold();
  if (!directory_usable(directory)) return;
  auto claimed = open.find(claim.handle);
  if (claimed != open.end()) {
    auto found = files.find(name);
    if (claim.created && found != files.end() && found->second == claimed->second.target) {
      files.erase(found);
    }
    open.erase(claimed);
  }
  claim = {};
}

int32_t test_system::flush_file(file_id id) {
  auto held = hold();
  return operation("flush file " + open.at(id).name);
}

int32_t test_system::flush_directory(file_id directory, const std::string& directory_part) {
  auto held = hold();
  if (!directory_usable(directory)) return error_invalid_handle;
  return operation("flush directory " + (directory_part.empty() ? "." : directory_part));
}

std::string test_system::reason_for(int32_t code) {
  struct reason_row {
    int32_t code;
    const char* text;
  };
  static constexpr reason_row reasons[] = {
      {error_file_not_found, "No such file or directory"},
      {error_path_not_found, "No such file or directory"},
      {error_too_many_open_files, "Too many open files"},
      {error_access_denied, "Permission denied"},
      {error_sharing_violation, "Resource temporarily unavailable"},
      {error_disk_full, "No space left on device"},
      {error_no_data, "Broken pipe"},
      {error_io_device, "Input/output error"},
  };
  for (const reason_row& row : reasons) {
    if (row.code == code) return row.text;
  }
  return "system error " + std::to_string(code);
}

int32_t test_system::remove_file(file_id directory, const std::string& name) {
  auto held = hold();
  if (!directory_usable(directory)) return error_invalid_handle;
  if (int32_t error = operation("remove " + name)) return error;
  return files.erase(name) == 1 ? 0 : error_file_not_found;
}

int32_t test_system::close_file(file_id id) {
  auto held = hold();
  if (int32_t error = operation("close " + open.at(id).name)) return error;
  open.erase(id);
  return 0;
}

int test_system::spare_descriptors() {
  auto held = hold();
  return spare;
}

std::string test_system::executable_path() {
  auto held = hold();
  return "/opt/astro/bin/zoneconv";
}

uintptr_t test_system::load_base() {
  auto held = hold();
  return 0x400000;
}
