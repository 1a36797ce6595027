// The system interface on POSIX: plain descriptors, errno turned into the
// program's error codes, and the file sharing of the converted file made
// of an advisory lock. Where the system lacks a first choice, the build
// says what to use instead (cmake/posix-features.cmake).
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef ZONECONV_LOCK_WITH_FLOCK
#include <sys/file.h>
#endif
#ifdef ZONECONV_LOAD_BASE_BY_DLADDR
#include <dlfcn.h>
#endif

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/error_codes.h"
#include "platform/real_system.h"
#include "platform/temporary_name.h"
#include "platform/utf8.h"

#ifndef ZONECONV_LOAD_BASE_BY_DLADDR
// The linker's mark of the load base.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" char __executable_start;
#endif

namespace {

// The file interface takes names of at most this many characters.
constexpr std::string::size_type longest_name = 259;

// A name the file interface cannot take: too long, or holding a zero byte
// that would cut it short and name another file.
bool refused_name(const std::string& name) {
  return name.size() > longest_name || name.find('\0') != std::string::npos;
}

bool descriptor_open(int descriptor) { return fcntl(descriptor, F_GETFD) != -1 || errno != EBADF; }

// Keeps a closed standard descriptor taken, so that it stays "not there"
// for the program instead of becoming the next file opened.
bool hold_if_closed(int descriptor) {
  if (descriptor_open(descriptor)) return true;
  int placeholder = open("/dev/null", O_RDWR);
  if (placeholder != descriptor && placeholder >= 0) close(placeholder);
  return false;
}

bool same_file(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

file_kind kind_of(const struct stat& status) {
  if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) return file_kind::disk;
  if (S_ISCHR(status.st_mode)) return file_kind::character_device;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return file_kind::pipe;
  return file_kind::unknown;
}

int32_t write_all(int descriptor, const char* data, int32_t size) {
  while (size > 0) {
    ssize_t written = write(descriptor, data, static_cast<size_t>(size));
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_error_code(errno);
    }
    data += written;
    size -= static_cast<int32_t>(written);
  }
  return 0;
}

transfer read_once(int descriptor, void* buffer, int32_t size) {
  for (;;) {
    ssize_t count = read(descriptor, buffer, static_cast<size_t>(size));
    if (count >= 0) return {static_cast<int32_t>(count), 0};
    if (errno != EINTR) return {0, system_error_code(errno)};
  }
}

// A write lock over the whole file; another holder is a sharing violation.
// A file system without locks lets the conversion go on unlocked. The lock
// belongs to this open of the file, so that a second open in this same
// process meets it as another process would.
int32_t lock_against_writers(int descriptor) {
#ifdef ZONECONV_LOCK_WITH_FLOCK
  if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno == EWOULDBLOCK) return error_sharing_violation;
#else
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(descriptor, F_OFD_SETLK, &lock) == 0) return 0;
  if (errno == EAGAIN || errno == EACCES) return error_sharing_violation;
#endif
  return 0;
}

opened_file failed(int32_t error) {
  opened_file result;
  result.error = error;
  return result;
}

// A file opened but then refused is closed again before the failure is given.
opened_file close_and_fail(int descriptor, int32_t error) {
  close(descriptor);
  return failed(error);
}

}  // namespace

real_system::real_system()
    : standard_input_(hold_if_closed(STDIN_FILENO) ? STDIN_FILENO : no_file),
      standard_output_(hold_if_closed(STDOUT_FILENO) ? STDOUT_FILENO : no_file),
      standard_error_(hold_if_closed(STDERR_FILENO) ? STDERR_FILENO : no_file) {
  (void)std::signal(SIGPIPE, SIG_IGN);
  (void)std::signal(SIGXFSZ, SIG_IGN);
}

bool real_system::standard_input_available() { return standard_input_ != no_file; }

transfer real_system::read_standard_input(char* buffer, int32_t size) {
  return read_once(STDIN_FILENO, buffer, size);
}

std::optional<file_kind> real_system::standard_output_kind() {
  struct stat status;
  if (standard_output_ == no_file || fstat(STDOUT_FILENO, &status) != 0) return std::nullopt;
  file_kind kind = kind_of(status);
  if (kind == file_kind::unknown) return std::nullopt;
  return kind;
}

int32_t real_system::write_standard_output(const char* data, int32_t size) {
  if (standard_output_ == no_file) return error_invalid_handle;
  return write_all(STDOUT_FILENO, data, size);
}

directory_entry real_system::find_entry(const std::string& name) {
  struct stat status;
  if (refused_name(name) || stat(name.c_str(), &status) != 0) return {};
  return {true, S_ISDIR(status.st_mode), S_ISREG(status.st_mode) ? uint64_t(status.st_size) : 0};
}

opened_file real_system::open_for_reading(const std::string& name) {
  if (refused_name(name)) return failed(error_path_not_found);
  int descriptor = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return failed(open_error_code(errno, name));
  struct stat status;
  if (fstat(descriptor, &status) != 0) return close_and_fail(descriptor, system_error_code(errno));
  return {descriptor, 0, kind_of(status)};
}

opened_file real_system::create_for_writing(const std::string& name, file_id keep) {
  if (refused_name(name)) return failed(error_path_not_found);
  // Opened without emptying: it may be the very file that must be kept.
  int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) return failed(open_error_code(errno, name));
  struct stat status;
  if (fstat(descriptor, &status) != 0) return close_and_fail(descriptor, system_error_code(errno));
  struct stat kept;
  if (fstat(static_cast<int>(keep), &kept) == 0 && same_file(kept, status)) {
    return close_and_fail(descriptor, error_sharing_violation);
  }
  if (int32_t error = lock_against_writers(descriptor)) return close_and_fail(descriptor, error);
  if (S_ISREG(status.st_mode) && ftruncate(descriptor, 0) != 0) {
    return close_and_fail(descriptor, system_error_code(errno));
  }
  return {descriptor, 0, kind_of(status)};
}

transfer real_system::read_file(file_id file, void* buffer, int32_t size) {
  return read_once(static_cast<int>(file), buffer, size);
}

int32_t real_system::write_file(file_id file, const char* data, int32_t size) {
  return write_all(static_cast<int>(file), data, size);
}

file_size real_system::size_of(file_id file) {
  struct stat status;
  if (fstat(static_cast<int>(file), &status) != 0) return {0, system_error_code(errno)};
  return {static_cast<uint64_t>(status.st_size), 0};
}

transfer real_system::read_file_at(file_id file, void* buffer, int32_t size, uint64_t position) {
  for (;;) {
    ssize_t count = pread(static_cast<int>(file), buffer, static_cast<size_t>(size),
                          static_cast<off_t>(position));
    if (count >= 0) return {static_cast<int32_t>(count), 0};
    if (errno != EINTR) return {0, system_error_code(errno)};
  }
}

// lseek to the end costs no more than an empty call; fstat, more.
file_size real_system::size_at_end(file_id file) {
  off_t end = lseek(static_cast<int>(file), 0, SEEK_END);
  if (end < 0) return {0, system_error_code(errno)};
  return {static_cast<uint64_t>(end), 0};
}

int32_t real_system::close_file(file_id file) {
  // After EINTR the descriptor is closed all the same on Linux.
  if (close(static_cast<int>(file)) != 0 && errno != EINTR) return system_error_code(errno);
  return 0;
}

bool real_system::standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

int32_t real_system::write_standard_error(const char* data, int32_t size) {
  return write_all(STDERR_FILENO, data, size);
}

bool real_system::designates_open_file(const std::string& name, file_id file) {
  struct stat named;
  struct stat open;
  return !refused_name(name) && stat(name.c_str(), &named) == 0 &&
         fstat(static_cast<int>(file), &open) == 0 && same_file(named, open);
}

temporary_file real_system::create_beside(const std::string& name) {
  if (refused_name(name)) return {no_file, error_path_not_found, {}};
  for (;;) {
    std::string candidate = name + temporary_suffix();
    int descriptor = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) return {descriptor, 0, candidate};
    if (errno != EEXIST) return {no_file, open_error_code(errno, candidate), {}};
  }
}

int32_t real_system::replace_file(const std::string& from, const std::string& to) {
  if (refused_name(to)) return error_path_not_found;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : open_error_code(errno, to);
}

int32_t real_system::remove_file(const std::string& name) {
  return unlink(name.c_str()) == 0 ? 0 : system_error_code(errno);
}

// From the system's link to the running executable; where there is none,
// or it cannot be read, the program goes by its own name.
std::string real_system::executable_path() {
#ifdef ZONECONV_EXECUTABLE_LINK
  char path[4096];
  ssize_t length = readlink(ZONECONV_EXECUTABLE_LINK, path, sizeof path);
  if (length > 0) return std::string(path, static_cast<std::size_t>(length));
#endif
  return "zoneconv";
}

#ifdef ZONECONV_LOAD_BASE_BY_DLADDR
namespace {
// An object of the program's own, in the executable that dladdr describes.
const char in_the_program = 0;
}  // namespace

// 0 should dladdr fail, and the report counts its addresses from 0.
uintptr_t real_system::load_base() {
  Dl_info found;
  if (dladdr(&in_the_program, &found) == 0) return 0;
  return reinterpret_cast<uintptr_t>(found.dli_fbase);
}
#else
uintptr_t real_system::load_base() { return reinterpret_cast<uintptr_t>(&__executable_start); }
#endif

std::string spelled_in_ansi_character_set(char32_t letter) {
  (void)std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  (void)std::setlocale(LC_CTYPE, "C");  // nothing else may depend on the locale
  if (utf8) return utf8_of(letter);
  // Any other character set is taken for Latin-1, the one the messages are
  // held in.
  if (letter <= 0xFF) return {static_cast<char>(letter)};
  return {};
}

const std::string_view text_line_end = "\n";

std::string_view last_path_component(std::string_view path) {
  std::string_view::size_type slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
