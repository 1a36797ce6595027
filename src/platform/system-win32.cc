// The system interface on Windows: the Win32 calls themselves. A failed
// request gives the system's own error code from GetLastError, unmapped,
// with FormatMessageA's words for it; the sharing modes of the two files
// are the system's own too.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <new>

#include "platform/real_system.h"
#include "platform/temporary_name.h"
#include "platform/utf8.h"
#include "platform/windows_error_codes.h"

namespace {

// The system's words for a code: in English like the rest of the batch's
// text, where the system has it.
std::string words_of(DWORD code) {
  char text[512];
  constexpr DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                text, sizeof text, nullptr);
  if (length == 0) length = FormatMessageA(flags, nullptr, code, 0, text, sizeof text, nullptr);
  if (length == 0) return "system error " + std::to_string(code);
  std::string reason(text, length);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

system_error error_of(DWORD code) {
  auto number = static_cast<int32_t>(code);
  return {number, kind_of_windows_code(number), words_of(code)};
}

// The failure of the request that just failed.
system_error last_error() { return error_of(GetLastError()); }

HANDLE handle_of(file_id file) { return reinterpret_cast<HANDLE>(file); }
file_id id_of(HANDLE handle) { return reinterpret_cast<file_id>(handle); }

// A standard handle as the process got it; a missing or invalid one means
// the system cannot supply that stream.
file_id standard_handle_of(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return no_file;
  return id_of(handle);
}

file_kind kind_of(HANDLE handle) {
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return file_kind::disk;
    case FILE_TYPE_CHAR:
      return file_kind::character_device;
    case FILE_TYPE_PIPE:
      return file_kind::pipe;
    default:
      return file_kind::unknown;
  }
}

std::optional<file_identity> identity_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return std::nullopt;
  return file_identity{information.dwVolumeSerialNumber,
                       (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

// A zero byte would cut the name short and name another file.
bool holds_zero_byte(const std::string& name) { return name.find('\0') != std::string::npos; }

// What an open handle is: a device or a pipe by its type; on a disk, a
// symbolic link or a junction by its reparse tag (other reparse points,
// such as a cloud file's, are the files they hold), a directory, or a
// regular file.
entry_kind kind_of_open(HANDLE handle) {
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      break;
    case FILE_TYPE_CHAR:
      return entry_kind::character_device;
    case FILE_TYPE_PIPE:
      return entry_kind::fifo;
    default:
      return entry_kind::other;
  }
  FILE_ATTRIBUTE_TAG_INFO tagged{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tagged, sizeof tagged)) {
    return entry_kind::regular;
  }
  if ((tagged.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (tagged.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
       tagged.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT)) {
    return entry_kind::symbolic_link;
  }
  if ((tagged.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return entry_kind::directory;
  return entry_kind::regular;
}

name_hold not_held(entry_kind kind) {
  name_hold refused;
  refused.value.not_regular = kind;
  return refused;
}

// Every byte, at position when one is given, else at the file's own.
system_error write_all(file_id file, const char* data, int32_t size,
                       std::optional<uint64_t> position = std::nullopt) {
  // no_file is the pseudo-handle of the process itself.
  if (file == no_file) return error_of(ERROR_INVALID_HANDLE);
  while (size > 0) {
    OVERLAPPED at{};
    if (position) {
      at.Offset = static_cast<DWORD>(*position);
      at.OffsetHigh = static_cast<DWORD>(*position >> 32);
    }
    DWORD written = 0;
    if (!WriteFile(handle_of(file), data, static_cast<DWORD>(size), &written,
                   position ? &at : nullptr)) {
      return last_error();
    }
    data += written;
    size -= static_cast<int32_t>(written);
    if (position) *position += written;
  }
  return {};
}

opened_file failed_open(system_error error) {
  opened_file result;
  result.error = std::move(error);
  return result;
}

opened_file opened(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return failed_open(last_error());
  return {{id_of(handle), kind_of(handle), {}}, {}};
}

// Whether name designates the file open as keep: by volume and file
// index, so that the same name, a case variant, another spelling of its
// path, a hard link and a symbolic link are all found. A name that cannot
// be opened is no match; creating it gives the system's own answer.
bool is_open_file(const std::string& name, file_id keep) {
  BY_HANDLE_FILE_INFORMATION kept;
  if (!GetFileInformationByHandle(handle_of(keep), &kept)) return false;
  HANDLE candidate = CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (candidate == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION found;
  bool same = GetFileInformationByHandle(candidate, &found) &&
              found.dwVolumeSerialNumber == kept.dwVolumeSerialNumber &&
              found.nFileIndexHigh == kept.nFileIndexHigh &&
              found.nFileIndexLow == kept.nFileIndexLow;
  CloseHandle(candidate);
  return same;
}

// Names as the ANSI file functions take them: MAX_PATH with the end of
// the name, and a last component of 255.
constexpr name_limits windows_name_limits = {255, MAX_PATH - 1};

}  // namespace

real_system::real_system()
    : standard_input_(standard_handle_of(STD_INPUT_HANDLE)),
      standard_output_(standard_handle_of(STD_OUTPUT_HANDLE)),
      standard_error_(standard_handle_of(STD_ERROR_HANDLE)) {}

file_id real_system::standard_handle(standard_stream stream) {
  switch (stream) {
    case standard_stream::input:
      return standard_input_;
    case standard_stream::output:
      return standard_output_;
    case standard_stream::error:
      break;
  }
  return standard_error_;
}

open_file_facts real_system::facts_of(file_id file) {
  open_file_facts facts;
  if (file == no_file) return facts;
  if (file_kind kind = kind_of(handle_of(file)); kind != file_kind::unknown) facts.kind = kind;
  DWORD mode = 0;  // only asked: no console mode is changed
  facts.terminal = GetConsoleMode(handle_of(file), &mode);
  facts.identity = identity_of_handle(handle_of(file));
  return facts;
}

directory_entry real_system::find_entry(const std::string& name) {
  // Windows names cannot hold '*' or '?'; the search would take them for
  // wildcards and find some other entry.
  if (holds_zero_byte(name) || name.find_first_of("*?") != std::string::npos) return {};
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(name.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return {};
  FindClose(search);
  bool directory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  uint64_t size = (uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
  return {true, directory, directory ? 0 : size};
}

std::optional<file_identity> real_system::identity_of(const std::string& name) {
  if (holds_zero_byte(name)) return std::nullopt;
  HANDLE file = CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<file_identity> identity = identity_of_handle(file);
  CloseHandle(file);
  return identity;
}

entry_kind real_system::kind_of_entry(file_id /*directory*/, const std::string& name) {
  if (holds_zero_byte(name)) return entry_kind::absent;
  // Opened for its attributes alone, a link as itself: a device or a pipe
  // is told only by what is opened.
  HANDLE file = CreateFileA(
      name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return entry_kind::absent;
  entry_kind kind = kind_of_open(file);
  CloseHandle(file);
  return kind;
}

// The target of a Windows link is in its reparse data, which the program
// does not read.
std::optional<std::string> real_system::link_target(const std::string& /*name*/) {
  return std::nullopt;
}

opened_file real_system::open_for_reading(const std::string& name) {
  if (holds_zero_byte(name)) return failed_open(error_of(ERROR_PATH_NOT_FOUND));
  // Others may go on reading and writing it, but not delete or rename it.
  return opened(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

opened_file real_system::create_for_writing(const std::string& name, file_id keep) {
  if (holds_zero_byte(name)) return failed_open(error_of(ERROR_PATH_NOT_FOUND));
  // Creating the zone file's own name would empty it, sharing allows it.
  if (is_open_file(name, keep)) return failed_open(error_of(ERROR_SHARING_VIOLATION));
  // Others may read it, but not write, delete or rename it: a second
  // writer gets 32 from the system.
  return opened(CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
}

transfer real_system::read_file(file_id file, void* buffer, int32_t size) {
  if (file == no_file) return {0, error_of(ERROR_INVALID_HANDLE)};
  DWORD count = 0;
  if (!ReadFile(handle_of(file), buffer, static_cast<DWORD>(size), &count, nullptr)) {
    return {0, last_error()};
  }
  return {static_cast<int32_t>(count), {}};
}

system_error real_system::write_file(file_id file, const char* data, int32_t size) {
  return write_all(file, data, size);
}

file_size real_system::size_of(file_id file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_of(file), &size)) return {0, last_error()};
  return {static_cast<uint64_t>(size.QuadPart), {}};
}

transfer real_system::read_file_at(file_id file, void* buffer, int32_t size, uint64_t position) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  DWORD count = 0;
  if (ReadFile(handle_of(file), buffer, static_cast<DWORD>(size), &count, &at)) {
    return {static_cast<int32_t>(count), {}};
  }
  // A read at the end of a file opened for plain reads says so instead.
  if (GetLastError() == ERROR_HANDLE_EOF) return {0, {}};
  return {0, last_error()};
}

file_size real_system::size_at_end(file_id file) { return size_of(file); }

system_error real_system::write_file_at(file_id file, const char* data, int32_t size,
                                        uint64_t position) {
  return write_all(file, data, size, position);
}

// The end set, which allocates the clusters up to it.
system_error real_system::reserve_file_space(file_id file, uint64_t size) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(handle_of(file), end, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(handle_of(file))) {
    return last_error();
  }
  return {};
}

// Windows has no copy between open files: reads and writes, in blocks.
system_error real_system::copy_file_data(file_id from, file_id to, uint64_t position,
                                         uint64_t size) {
  constexpr int32_t block = 1 << 20;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[block]);
  if (!buffer) return error_of(ERROR_NOT_ENOUGH_MEMORY);
  uint64_t read_at = 0;
  while (read_at < size) {
    auto wanted = static_cast<int32_t>(std::min<uint64_t>(size - read_at, block));
    transfer read = read_file_at(from, buffer.get(), wanted, read_at);
    if (read.error) return read.error;
    if (read.value == 0) return error_of(ERROR_HANDLE_EOF);
    if (system_error error = write_all(to, buffer.get(), read.value, position + read_at)) {
      return error;
    }
    read_at += static_cast<uint64_t>(read.value);
  }
  return {};
}

system_error real_system::flush_file(file_id file) {
  if (!FlushFileBuffers(handle_of(file))) return last_error();
  return {};
}

// FlushFileBuffers flushes the whole file, which flush_file does once.
system_error real_system::flush_file_part(file_id file, uint64_t position, uint64_t size) {
  (void)file;
  (void)position;
  (void)size;
  return {};
}

// Windows lets go of a file's cached data when it needs the memory.
void real_system::drop_cached_data(file_id file) { (void)file; }

system_error real_system::close_file(file_id file) {
  if (!CloseHandle(handle_of(file))) return last_error();
  return {};
}

// Win32 has no call that opens or renames a file by its name in a
// directory open as a handle. The directory is held open instead without
// sharing its removal, so that it cannot be renamed or removed while the
// run writes into it, and the names are looked up whole.
opened_file real_system::open_directory(const std::string& directory_part) {
  if (holds_zero_byte(directory_part)) return failed_open(error_of(ERROR_PATH_NOT_FOUND));
  HANDLE directory = CreateFileA(directory_part.empty() ? "." : directory_part.c_str(),
                                 FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) return failed_open(last_error());
  return {{id_of(directory), file_kind::unknown, {}}, {}};
}

std::vector<std::string> real_system::list_directory(file_id /*directory*/,
                                                     const std::string& directory_part) {
  std::vector<std::string> found;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((directory_part + "*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      found.push_back(directory_part + entry.cFileName);
    }
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return found;
}

// MoveFileExA writes each replacement through.
system_error real_system::flush_directory(file_id /*directory*/,
                                          const std::string& /*directory_part*/) {
  return {};
}

system_error real_system::flush_file_system(file_id /*directory*/, const std::string& /*name*/) {
  return {};
}

// The new file takes its directory's permissions, as the one it replaces did.
opened_file real_system::create_exclusive(file_id /*directory*/, const std::string& name,
                                          file_id /*like*/) {
  if (holds_zero_byte(name)) return failed_open(error_of(ERROR_PATH_NOT_FOUND));
  // Shared for deleting, so that an interrupt can remove it while open;
  // not for writing, so that a later run never takes it for one left.
  // The name copied first: once the file is made, nothing may fail for
  // memory before the caller holds it (interrupt.h).
  opened_file made;
  made.value.kind = file_kind::disk;
  made.value.name = name;
  HANDLE file =
      CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failed_open(last_error());
  made.value.handle = id_of(file);
  return made;
}

// Removed by the system as its handle closes, however the program ends;
// kept in memory where it can be (FILE_ATTRIBUTE_TEMPORARY).
opened_file real_system::create_unnamed(file_id /*directory*/, const std::string& name) {
  if (holds_zero_byte(name)) return failed_open(error_of(ERROR_PATH_NOT_FOUND));
  opened_file made;
  made.value.kind = file_kind::disk;
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failed_open(last_error());
  made.value.handle = id_of(file);
  return made;
}

name_hold real_system::hold_name(file_id /*directory*/, const std::string& name) {
  name_hold held;
  if (holds_zero_byte(name)) {
    held.error = error_of(ERROR_PATH_NOT_FOUND);
    return held;
  }
  for (;;) {
    // A device or a pipe is not opened for writing, nor a link followed.
    if (entry_kind there = kind_of_entry(no_file, name); refused_as_not_regular(there)) {
      return not_held(there);
    }
    // Written by no one else meanwhile, as the dialogue's sharing holds
    // its file; removable, so that an interrupt can take away one made.
    // A link that took the name since is opened as itself, and refused.
    auto open_with = [&](DWORD disposition) {
      return CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
    };
    HANDLE file = open_with(OPEN_EXISTING);
    held.value.created = file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND;
    if (held.value.created) file = open_with(CREATE_NEW);
    if (file == INVALID_HANDLE_VALUE && held.value.created && GetLastError() == ERROR_FILE_EXISTS) {
      continue;
    }
    if (file == INVALID_HANDLE_VALUE) {
      held.error = last_error();
      held.value.in_use = held.error.code == ERROR_SHARING_VIOLATION;
      held.value.created = false;
      return held;
    }
    if (entry_kind opened = kind_of_open(file); opened != entry_kind::regular) {
      CloseHandle(file);
      return not_held(opened);
    }
    held.value.handle = id_of(file);
    return held;
  }
}

void real_system::release_name(file_id /*directory*/, name_holding& held, const std::string& name) {
  // A file made by the hold goes; one that another program has opened
  // since without sharing its removal stays.
  if (held.created) (void)DeleteFileA(name.c_str());
  if (held.handle != no_file) CloseHandle(handle_of(held.handle));
  held = {};
}

// The new file keeps its own attributes: the one permission that Windows
// keeps among them, read-only, never reaches a replacement, since the
// hold of a read-only file is refused as the dialogue refuses it; and
// its access rights are those it was made with in the directory.
system_error real_system::replace_held(file_id /*directory*/, const std::string& from,
                                       file_id /*from_file*/, name_holding& held,
                                       const std::string& to, bool write_through) {
  // A file open here cannot be replaced; a dialogue that opens it in the
  // moment between keeps it, and the replacement is refused. The new file
  // stays open: shared for deleting, it can be renamed.
  if (held.handle != no_file) CloseHandle(handle_of(held.handle));
  held.handle = no_file;
  DWORD flags = MOVEFILE_REPLACE_EXISTING | (write_through ? MOVEFILE_WRITE_THROUGH : 0);
  if (!MoveFileExA(from.c_str(), to.c_str(), flags)) return last_error();
  held = {};
  return {};
}

bool real_system::remove_unless_held(file_id /*directory*/, const std::string& name) {
  // Refused by the sharing of a file still open for writing; else removed
  // when closed.
  HANDLE file = CreateFileA(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

system_error real_system::remove_file(file_id /*directory*/, const std::string& name) {
  if (!DeleteFileA(name.c_str())) return last_error();
  return {};
}

// Windows has no limit of open handles that a conversion would meet.
int real_system::spare_descriptors() { return 1 << 20; }

// Windows has no signal for it: the status says it.
void real_system::end_as_closed_pipe_ends() {}

executable_facts real_system::executable() {
  executable_facts facts;
  char path[MAX_PATH + 1];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  facts.path = length == 0 || length >= sizeof path ? "zoneconv.exe" : std::string(path, length);
  facts.load_base = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
  return facts;
}

std::string spelled_in_ansi_character_set(char32_t letter) {
  UINT code_page = GetACP();
  if (code_page == CP_UTF8) return utf8_of(letter);
  if (letter > 0xFFFF) return {};
  auto wide = static_cast<wchar_t>(letter);
  char bytes[8];
  BOOL lacking = FALSE;
  int length = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, sizeof bytes,
                                   nullptr, &lacking);
  if (length <= 0 || lacking) return {};
  return std::string(bytes, static_cast<std::size_t>(length));
}

const std::string_view text_line_end = "\r\n";

bool beyond_dialogue_name_length(const std::string& /*name*/) { return false; }

std::string_view last_path_component(std::string_view path) {
  std::string_view::size_type separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string component_as_compared(std::string_view component) {
  std::string compared(component);
  for (char& c : compared) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return compared;
}

std::string temporary_stem_of(const std::string& name) {
  std::string_view base = last_path_component(name);
  return temporary_stem(std::string_view(name).substr(0, name.size() - base.size()), base,
                        component_as_compared(base), windows_name_limits);
}
