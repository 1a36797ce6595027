#include "platform/test_system.h"

#include <algorithm>
#include <cstring>

#include "inout/io_error.h"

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
  return {true, found->second->directory, found->second->bytes.size()};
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
  const std::string& bytes = f.target->bytes;
  std::size_t start = std::min<std::size_t>(f.position, bytes.size());
  std::size_t count =
      std::min<std::size_t>(bytes.size() - start, static_cast<std::size_t>(read_limit(size)));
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

temporary_file test_system::create_beside(const std::string& name) {
  auto held = hold();
  if (int32_t error = operation("create beside " + name)) return {no_file, error, {}};
  std::string temporary = name + ".part" + std::to_string(++temporaries_);
  add_file(temporary, "");
  file_id id = next_id++;
  open[id] = {temporary, files[temporary], 0};
  return {id, 0, temporary};
}

int32_t test_system::replace_file(const std::string& from, const std::string& to) {
  auto held = hold();
  if (int32_t error = operation("replace " + to)) return error;
  auto found = files.find(to);
  if (found != files.end() && found->second->directory) return error_access_denied;
  files[to] = files.at(from);
  files.erase(from);
  return 0;
}

int32_t test_system::remove_file(const std::string& name) {
  auto held = hold();
  if (int32_t error = operation("remove " + name)) return error;
  return files.erase(name) == 1 ? 0 : error_file_not_found;
}

int32_t test_system::close_file(file_id id) {
  auto held = hold();
  if (int32_t error = operation("close " + open.at(id).name)) return error;
  open.erase(id);
  return 0;
}

std::string test_system::executable_path() {
  auto held = hold();
  return "/opt/astro/bin/zoneconv";
}

uintptr_t test_system::load_base() {
  auto held = hold();
  return 0x400000;
}
