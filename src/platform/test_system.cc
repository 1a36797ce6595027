/*
 * Keeps files as strings in a map, hands out numbered handles onto them, and makes a logged call
 * fail or deliver less when a test has set it to. A name in files and an entry in open share
 * ownership of a file, so its bytes outlive its name for as long as a handle is open. Calls that
 * act on files or streams pass through operation(), which numbers, announces and logs them and
 * looks up a failure before file contents change; plain lookups such as find_entry skip it. The
 * new file of a replacement goes from create_exclusive to replace_held, and release_name then ends
 * the claim that hold_name made.
 */
#include "platform/test_system.h"

#include <algorithm>
#include <cstring>

#include "platform/temporary_name.h"
#include "platform/windows_error_codes.h"

// Adding a name that exists gives it a new file object: handles open on the old one go on seeing
// the old bytes. The reference returned lasts only while files or an open handle still owns the
// object.
test_system::file& test_system::add_file(const std::string& name, std::string bytes) {
  auto held = hold();
  auto f = std::make_shared<file>();
  f->bytes = std::move(bytes);
  files[name] = f;
  return *f;
}

// A missing name gives an empty string, just as an empty file does; exists() tells the two apart.
std::string test_system::contents(const std::string& name) const {
  auto held = hold();
  auto found = files.find(name);
  return found == files.end() ? std::string() : found->second->bytes;
}

bool test_system::exists(const std::string& name) const {
  auto held = hold();
  return files.contains(name);
}

// Counts open directories and names claimed by hold_name as well as files, but not the three
// standard handles, which have no entry in open.
int test_system::open_files() const {
  auto held = hold();
  return static_cast<int>(open.size());
}

// Counts the name among the first n log entries. With the log "open a", "write file a", "write
// file a", key_of(3) gives {"write file a", 2}. An n of 0 or past the end of the log makes at()
// throw.
test_system::operation_key test_system::key_of(int n) const {
  auto held = hold();
  const std::string& name = log.at(static_cast<std::size_t>(n - 1));
  return {name, static_cast<int>(std::count(log.begin(), log.begin() + n, name))};
}

namespace {

opened_file failed_open(system_error error) {
  opened_file result;
  result.error = std::move(error);
  return result;
}

}  // namespace

// Code 0 gives an empty error, which callers test as success. A code with no row in the table
// still gives an error, with its number in the text: 6 becomes "system error 6".
system_error test_system::error_of(int32_t code) {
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
  if (code == 0) return {};
  for (const reason_row& row : reasons) {
    if (row.code == code) return {code, kind_of_windows_code(code), row.text};
  }
  return {code, kind_of_windows_code(code), "system error " + std::to_string(code)};
}

// The caller must hold the lock and, when an error comes back, return it before touching file
// contents. The key is made first, so that the hook, failures and short_reads all speak of the
// same occurrence.
system_error test_system::operation(const std::string& name) {
  current_ = {name, ++occurrences_[name]};
  // Runs before failures is searched, so the hook can still add a failure for this very operation.
  // Callers that look up a name after operation() returns also see the files the hook added or
  // removed.
  if (before_operation) before_operation(*this, current_);
  log.push_back(name);
  ++operations;
  auto failure = failures.find(current_);
  return failure == failures.end() ? system_error{} : error_of(failure->second);
}

// Valid only after operation() for the same read, since it looks up current_. A read of 0 bytes
// stays 0 even when it is in short_reads.
int32_t test_system::read_limit(int32_t size) const {
  return short_reads.contains(current_) ? std::min(size, 1) : size;
}

file_id test_system::standard_handle(standard_stream stream) {
  auto held = hold();
  switch (stream) {
    case standard_stream::input:
      return input_available ? input_handle : no_file;
    case standard_stream::output:
      return output_handle;
    case standard_stream::error:
      break;
  }
  return error_handle;
}

// The standard handles are told apart first, as they have no entry in open. A directory has an
// entry but no target, so it gets the default facts, like an unknown handle.
open_file_facts test_system::facts_of(file_id id) {
  auto held = hold();
  open_file_facts facts;
  if (id == output_handle) {
    facts.kind = output_kind;  // a pipe's identity, as the tests take it: no file's
    facts.terminal = output_is_terminal;
  } else if (id == error_handle) {
    facts.kind = file_kind::pipe;
    facts.terminal = error_is_terminal;
  } else if (id == input_handle) {
    facts.kind = file_kind::pipe;
  } else if (auto found = open.find(id); found != open.end() && found->second.target) {
    facts.kind = found->second.target->kind;
    // The object's address serves as identity. identity_of builds the same pair from a name, so a
    // handle and a name compare equal when they share a file, even through a link's name.
    facts.identity = file_identity{0, reinterpret_cast<uintptr_t>(found->second.target.get())};
  }
  return facts;
}

// One read never joins two pieces: with "abcde" and "f" waiting, reads of size 4 return "abcd",
// "e" and "f". A read that fails uses up no input and is not counted in reads_of_input.
transfer test_system::read_standard_input(char* buffer, int32_t size) {
  if (system_error error = operation("read input")) return {0, std::move(error)};
  ++reads_of_input;
  if (input_pieces.empty()) return {0, {}};
  std::string& piece = input_pieces.front();
  auto count = std::min<std::size_t>(piece.size(), static_cast<std::size_t>(read_limit(size)));
  std::copy_n(piece.data(), count, buffer);
  piece.erase(0, count);
  if (piece.empty()) input_pieces.erase(input_pieces.begin());
  return {static_cast<int32_t>(count), {}};
}

// When both streams are terminals, their writes land in terminal in the order made, which the
// separate output and error_output can't show. A failed write adds nothing to any of them.
system_error test_system::write_standard_stream(file_id id, const char* data, int32_t size) {
  if (id == error_handle) {
    if (system_error error = operation("write error")) return error;
    error_output.append(data, static_cast<std::size_t>(size));
    if (error_is_terminal) terminal.append(data, static_cast<std::size_t>(size));
    return {};
  }
  if (system_error error = operation("write output")) return error;
  output.append(data, static_cast<std::size_t>(size));
  if (output_is_terminal) terminal.append(data, static_cast<std::size_t>(size));
  output_writes.emplace_back(data, static_cast<std::size_t>(size));
  return {};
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
  if (system_error error = operation("open " + name)) return failed_open(std::move(error));
  auto found = files.find(name);
  if (found == files.end()) return failed_open(error_of(error_file_not_found));
  // A directory is refused with access denied, as Windows does for a plain open, not with a code
  // of its own.
  if (found->second->directory) return failed_open(error_of(error_access_denied));
  file_id id = next_id++;
  open[id] = {name, found->second, 0};
  return {{id, found->second->kind, {}}, {}};
}

// An existing disk file is emptied in place, not replaced, so other handles and names on the same
// object see it emptied too. Files of other kinds keep their bytes.
opened_file test_system::create_for_writing(const std::string& name, file_id keep) {
  auto held = hold();
  if (system_error error = operation("create " + name)) return failed_open(std::move(error));
  auto found = files.find(name);
  if (found != files.end() && (found->second->directory || found->second->read_only)) {
    return failed_open(error_of(error_access_denied));
  }
  // Refuses to empty the file that keep is open on. Objects are compared, not names, so naming the
  // input by a link is caught too. This must come before the clear below, or the input would be
  // lost.
  if (found != files.end() && open.contains(keep) && open[keep].target == found->second) {
    return failed_open(error_of(error_sharing_violation));
  }
  if (found == files.end()) add_file(name, "");
  std::shared_ptr<file> target = files[name];
  if (target->kind == file_kind::disk) target->bytes.clear();
  file_id id = next_id++;
  open[id] = {name, target, 0};
  return {{id, target->kind, {}}, {}};
}

transfer test_system::read_file(file_id id, void* buffer, int32_t size) {
  auto held = hold();
  if (id == input_handle) return read_standard_input(static_cast<char*>(buffer), size);
  if (!open.contains(id)) return {0, error_of(error_invalid_handle)};
  open_file& f = open.at(id);
  if (system_error error = operation("read file " + f.name)) return {0, std::move(error)};
  int32_t limit = read_limit(size);
  if (!read_size_cycle.empty()) {
    // The cycle is shared by all files and moves on with each file read that did not fail. With
    // sizes 3 and 5, reads of 8 from a 10-byte file return 3, 5 and 2 bytes.
    limit = std::min(limit, read_size_cycle[file_reads_++ % read_size_cycle.size()]);
  }
  const std::string& bytes = f.target->bytes;
  // The position can lie past the end, after read_file_at or once the file is emptied through
  // another handle. Clamping it makes such a read return 0 bytes and keeps the subtraction below
  // from wrapping.
  std::size_t start = std::min<std::size_t>(f.position, bytes.size());
  std::size_t count = std::min<std::size_t>(bytes.size() - start, static_cast<std::size_t>(limit));
  std::memcpy(buffer, bytes.data() + start, count);
  f.position += count;
  return {static_cast<int32_t>(count), {}};
}

// Moves the handle's own position, so a later read_file goes on from where this read ended. The
// read is logged as "read file", with the same numbering as sequential reads.
transfer test_system::read_file_at(file_id id, void* buffer, int32_t size, uint64_t position) {
  auto held = hold();
  ++reads_at_position;
  open.at(id).position = position;
  return read_file(id, buffer, size);
}

// Appends at the end of the file, whatever position reads have reached. The size is recorded
// before the operation can fail, so file_write_sizes includes failed requests.
system_error test_system::write_file(file_id id, const char* data, int32_t size) {
  auto held = hold();
  if (id == output_handle || id == error_handle) return write_standard_stream(id, data, size);
  if (!open.contains(id)) return error_of(error_invalid_handle);
  open_file& f = open.at(id);
  file_write_sizes.push_back(size);
  if (system_error error = operation("write file " + f.name)) return error;
  f.target->bytes.append(data, static_cast<std::size_t>(size));
  return {};
}

system_error test_system::write_file_at(file_id id, const char* data, int32_t size,
                                        uint64_t position) {
  auto held = hold();
  open_file& f = open.at(id);
  if (system_error error = operation("write file at " + f.name)) return error;
  std::string& bytes = f.target->bytes;
  auto end = static_cast<std::size_t>(position) + static_cast<std::size_t>(size);
  // A gap before position is filled with zeros: 4 bytes written at 6 into a 3-byte file make it 10
  // bytes long, with zeros at 3 to 5.
  if (bytes.size() < end) bytes.resize(end, '\0');
  bytes.replace(static_cast<std::size_t>(position), static_cast<std::size_t>(size), data,
                static_cast<std::size_t>(size));
  return {};
}

// Reserving lengthens the file itself with zeros, so size_of reports the reserved size from then
// on. A file that is already longer is not cut.
system_error test_system::reserve_file_space(file_id id, uint64_t size) {
  auto held = hold();
  open_file& f = open.at(id);
  if (system_error error = operation("reserve " + f.name)) return error;
  reserved_bytes = size;
  if (f.target->bytes.size() < size) f.target->bytes.resize(static_cast<std::size_t>(size), '\0');
  return {};
}

// The bytes come from the start of the source, whatever its read position; position applies to the
// target alone. Copying 5 bytes to position 10 puts source bytes 0 to 4 at 10 to 14.
system_error test_system::copy_file_data(file_id from, file_id to, uint64_t position,
                                         uint64_t size) {
  auto held = hold();
  open_file& source = open.at(from);
  open_file& target = open.at(to);
  if (system_error error = operation("copy file " + source.name + " to " + target.name)) {
    return error;
  }
  copied_bytes += size;
  const std::string& bytes = source.target->bytes;
  if (bytes.size() < size) return error_of(error_handle_eof);
  std::string& into = target.target->bytes;
  auto end = static_cast<std::size_t>(position + size);
  if (into.size() < end) into.resize(end, '\0');
  into.replace(static_cast<std::size_t>(position), static_cast<std::size_t>(size), bytes, 0,
               static_cast<std::size_t>(size));
  return {};
}

file_size test_system::size_of(file_id id) {
  auto held = hold();
  open_file& f = open.at(id);
  if (system_error error = operation("size " + f.name)) return {0, std::move(error)};
  return {f.target->bytes.size(), {}};
}

std::optional<file_identity> test_system::identity_of(const std::string& name) {
  auto held = hold();
  auto found = files.find(name);
  bool directory = !name.empty() && (name.back() == '/' || name.back() == '\\');
  if (found == files.end() && directory && !missing_directories.contains(name)) {
    // The leading 1 keeps a directory's hash from ever equalling a file's address, which goes with
    // 0.
    return file_identity{1, std::hash<std::string>()(name)};  // apart from every file's
  }
  if (found == files.end()) return std::nullopt;
  return file_identity{0, reinterpret_cast<uintptr_t>(found->second.get())};
}

entry_kind test_system::kind_of_entry(file_id /*directory*/, const std::string& name) {
  auto held = hold();
  // Must come before the lookup in files, where a link that does not dangle also has an entry and
  // would be reported as its target's kind.
  if (links.contains(name)) return entry_kind::symbolic_link;
  auto found = files.find(name);
  if (found == files.end()) {
    return identity_of(name) ? entry_kind::directory : entry_kind::absent;
  }
  if (found->second->directory) return entry_kind::directory;
  switch (found->second->kind) {
    case file_kind::character_device:
      return entry_kind::character_device;
    case file_kind::pipe:
      return entry_kind::fifo;
    case file_kind::disk:
      return entry_kind::regular;
    case file_kind::unknown:
      break;
  }
  return entry_kind::other;
}

std::optional<std::string> test_system::link_target(const std::string& name) {
  auto held = hold();
  auto found = links.find(name);
  if (found == links.end()) return std::nullopt;
  return found->second;
}

// A null target is what marks an open entry as a directory, so a file's handle is refused. It
// takes no lock itself: callers already hold it.
bool test_system::directory_usable(file_id directory) const {
  auto found = open.find(directory);
  return directory == no_file || (found != open.end() && found->second.target == nullptr);
}

opened_file test_system::open_directory(const std::string& directory_part) {
  auto held = hold();
  std::string name = directory_part.empty() ? "." : directory_part;
  if (system_error error = operation("open directory " + name)) {
    return failed_open(std::move(error));
  }
  // Looked up as given, not as the "." used for the log, so an empty entry in missing_directories
  // stands for the current directory.
  if (missing_directories.contains(directory_part)) {
    return failed_open(error_of(error_path_not_found));
  }
  file_id id = next_id++;
  open[id] = {name, nullptr, 0};
  return {{id, file_kind::unknown, {}}, {}};
}

std::vector<std::string> test_system::list_directory(file_id directory,
                                                     const std::string& directory_part) {
  auto held = hold();
  std::vector<std::string> found;
  if (!directory_usable(directory)) return found;
  for (const auto& [name, f] : files) {
    // The part before the last component must be directory_part exactly, which leaves out names in
    // deeper directories. Names come out sorted, as the map keeps them.
    if (name.size() - last_path_component(name).size() == directory_part.size() &&
        name.starts_with(directory_part) && !f->directory) {
      found.push_back(name);
    }
  }
  return found;
}

system_error test_system::flush_directory(file_id directory, const std::string& directory_part) {
  auto held = hold();
  if (!directory_usable(directory)) return error_of(error_invalid_handle);
  return operation("flush directory " + (directory_part.empty() ? "." : directory_part));
}

system_error test_system::flush_file_system(file_id directory, const std::string& name) {
  auto held = hold();
  if (!directory_usable(directory)) return error_of(error_invalid_handle);
  return operation("flush file system " + name);
}

opened_file test_system::create_exclusive(file_id directory, const std::string& name,
                                          file_id /*like*/) {
  auto held = hold();
  if (!directory_usable(directory)) return failed_open(error_of(error_invalid_handle));
  std::string made = name;
  std::string logged = name;
  if (is_temporary_name(last_path_component(name))) {
    // The count goes up before the operation can fail, so a failed creation uses up a number: if
    // the first fails, the next file made ends in 2. Callers must use the name in the result, not
    // the one they passed.
    made = std::string(stem_of_temporary(name)) + std::to_string(++temporaries_);
    logged = "beside " + name.substr(0, name.size() - temporary_suffix);
  }
  if (system_error error = operation("create " + logged)) return failed_open(std::move(error));
  if (files.contains(made)) return failed_open(error_of(error_file_exists));
  add_file(made, "");
  file_id id = next_id++;
  open[id] = {made, files[made], 0};
  return {{id, file_kind::disk, made}, {}};
}

// In no entry of files: nothing of it is there once it is closed.
opened_file test_system::create_unnamed(file_id directory, const std::string& name) {
  auto held = hold();
  if (!directory_usable(directory)) return failed_open(error_of(error_invalid_handle));
  std::string logged = name;
  if (is_temporary_name(last_path_component(name))) {
    logged = "beside " + name.substr(0, name.size() - temporary_suffix);
  }
  if (system_error error = operation("create unnamed " + logged))
    return failed_open(std::move(error));
  file_id id = next_id++;
  // The open entry is the file's sole owner. Its name carries into later log entries, such as
  // "write file unnamed beside" and the converted file's name.
  open[id] = {"unnamed " + logged, std::make_shared<file>(), 0};
  return {{id, file_kind::disk, ""}, {}};
}

// Claims a name without changing what is there: an existing file keeps its bytes, and a missing
// one is made empty and marked created, so that release_name can take it away again.
name_hold test_system::hold_name(file_id directory, const std::string& name) {
  auto held = hold();
  if (!directory_usable(directory)) return {{}, error_of(error_invalid_handle)};
  if (system_error error = operation("claim " + name)) {
    return {{}, std::move(error)};
  }
  // A name that is not a regular file is reported through not_regular with no error set, so the
  // caller has to look at both.
  if (entry_kind there = kind_of_entry(directory, name); refused_as_not_regular(there)) {
    name_hold refused;
    refused.value.not_regular = there;
    return refused;
  }
  auto found = files.find(name);
  if (found != files.end() && (found->second->directory || found->second->read_only)) {
    return {{}, error_of(error_access_denied)};
  }
  if (found != files.end() && found->second->held) {
    return {{no_file, true, false, entry_kind::absent}, error_of(error_sharing_violation)};
  }
  bool created = found == files.end();
  if (created) add_file(name, "");
  file_id id = next_id++;
  open[id] = {name, files[name], 0};
  return {{id, false, created}, {}};
}

void test_system::release_name(file_id directory, name_holding& held, const std::string& name) {
  auto lock = hold();
  if (!directory_usable(directory)) return;
  auto claimed = open.find(held.handle);
  if (claimed != open.end()) {
    auto found = files.find(name);
    // Erases only the empty file that hold_name made, and only while the name still leads to it.
    // After replace_held the name leads to the new file, which must stay.
    if (held.created && found != files.end() && found->second == claimed->second.target) {
      files.erase(found);
    }
    open.erase(claimed);
  }
  held = {};
}

system_error test_system::replace_held(file_id directory, const std::string& from,
                                       file_id from_file, name_holding& /*held*/,
                                       const std::string& to, bool write_through) {
  auto lock = hold();
  // The new file is still open on it, as the real systems keep it held.
  auto made = open.find(from_file);
  if (!directory_usable(directory) || made == open.end() || made->second.name != from) {
    return error_of(error_invalid_handle);
  }
  if (system_error error = operation("replace " + to)) return error;
  auto found = files.find(to);
  if (found != files.end() && found->second->directory) return error_of(error_access_denied);
  // Only the names change: the handle stays open on the same object and keeps its old name, so
  // closing it later is logged under from, not to.
  files[to] = files.at(from);
  files.erase(from);
  if (write_through) ++replacements_written_through;
  // What held the name stays open in held, as on the systems that can
  // replace an open file.
  return {};
}

bool test_system::remove_unless_held(file_id directory, const std::string& name) {
  auto held = hold();
  if (!directory_usable(directory)) return false;
  auto found = files.find(name);
  if (found == files.end() || found->second->held) return false;
  (void)operation("remove left " + name);
  // Reached even when a failure is set for "remove left", since the operation's result is dropped:
  // the call is logged but can't be made to fail that way.
  files.erase(found);
  return true;
}

// Writes are visible at once in memory, so a flush only logs itself and can fail. A handle that is
// not open makes at() throw rather than return an error.
system_error test_system::flush_file(file_id id) {
  auto held = hold();
  return operation("flush file " + open.at(id).name);
}

system_error test_system::flush_file_part(file_id id, uint64_t position, uint64_t size) {
  auto held = hold();
  if (system_error error = operation("flush part " + open.at(id).name)) return error;
  // Only flushes that succeeded are recorded; failed ones appear in log alone.
  flushed_parts.emplace_back(position, size);
  return {};
}

void test_system::drop_cached_data(file_id id) {
  auto held = hold();
  (void)operation("drop cache " + open.at(id).name);
}

system_error test_system::remove_file(file_id directory, const std::string& name) {
  auto held = hold();
  if (!directory_usable(directory)) return error_of(error_invalid_handle);
  if (system_error error = operation("remove " + name)) return error;
  // Handles open on the file keep its bytes, as only the name goes. A name that is absent still
  // counts as an operation before the error is returned.
  return files.erase(name) == 1 ? system_error{} : error_of(error_file_not_found);
}

system_error test_system::close_file(file_id id) {
  auto held = hold();
  // A failed close leaves the handle open and counted by open_files, so it can be closed again.
  if (system_error error = operation("close " + open.at(id).name)) return error;
  open.erase(id);
  return {};
}

// Returns the number the test set; opening and closing files does not change it.
int test_system::spare_descriptors() {
  auto held = hold();
  return spare;
}

executable_facts test_system::executable() {
  auto held = hold();
  return {"/opt/astro/bin/zoneconv", 0x400000};
}
