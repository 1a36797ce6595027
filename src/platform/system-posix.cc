// The system interface on POSIX: plain descriptors, errno turned into the
// program's error codes with the system's own words, and the file sharing
// of the converted file made of an advisory lock. Where the
// system lacks a first choice, the build says what to use instead
// (cmake/posix-features.cmake).
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#ifdef ZONECONV_LOCK_WITH_FLOCK
#include <sys/file.h>
#endif
#ifdef ZONECONV_LOAD_BASE_BY_DLADDR
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "platform/error_codes.h"
#include "platform/interrupt.h"
#include "platform/real_system.h"
#include "platform/temporary_name.h"
#include "platform/unwritten_pages-posix.h"
#include "platform/utf8.h"

#ifndef ZONECONV_LOAD_BASE_BY_DLADDR
// The linker's mark of the load base.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" char __executable_start;
#endif

namespace {

// A name the system cannot be given: one holding a zero byte, which would
// cut it short and name another file. Its length is left to the system,
// which refuses what it cannot take (ENAMETOOLONG).
bool refused_name(const std::string& name) { return name.find('\0') != std::string::npos; }

// The failure of the request that just failed.
system_error failed() { return error_of_errno(errno); }
system_error open_failed(const std::string& name) { return open_error_of_errno(errno, name); }

// A code the program decides on for a failure of its own finding, with
// the words of the errno that says it.
system_error failed_as(int errno_value, int32_t code) {
  return {code, kind_of_windows_code(code), words_of_errno(errno_value)};
}

// The code for a refused name, which the system never saw; its reason is
// the one the system gives for an argument it cannot take.
system_error refused() { return failed_as(EINVAL, error_path_not_found); }

// A request made again for as long as a signal interrupts it: its result,
// -1 with errno for any other failure.
template <typename Request>
auto retried_while_interrupted(Request request) {
  for (;;) {
    auto result = request();
    if (result >= 0 || errno != EINTR) return result;
  }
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

file_identity identity_in(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

file_kind kind_of(const struct stat& status) {
  if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) return file_kind::disk;
  if (S_ISCHR(status.st_mode)) return file_kind::character_device;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return file_kind::pipe;
  return file_kind::unknown;
}

entry_kind entry_kind_in(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return entry_kind::regular;
  if (S_ISDIR(status.st_mode)) return entry_kind::directory;
  if (S_ISLNK(status.st_mode)) return entry_kind::symbolic_link;
  if (S_ISFIFO(status.st_mode)) return entry_kind::fifo;
  if (S_ISSOCK(status.st_mode)) return entry_kind::socket;
  if (S_ISCHR(status.st_mode)) return entry_kind::character_device;
  if (S_ISBLK(status.st_mode)) return entry_kind::block_device;
  return entry_kind::other;
}

// Every byte, at position when one is given, else at the file's own.
system_error write_all(int descriptor, const char* data, int32_t size,
                       std::optional<uint64_t> position = std::nullopt) {
  while (size > 0) {
    ssize_t written = retried_while_interrupted([&] {
      return position ? pwrite(descriptor, data, static_cast<size_t>(size),
                               static_cast<off_t>(*position))
                      : write(descriptor, data, static_cast<size_t>(size));
    });
    if (written < 0) return failed();
    data += written;
    size -= static_cast<int32_t>(written);
    if (position) *position += static_cast<uint64_t>(written);
  }
  return {};
}

transfer counted(ssize_t count) {
  if (count < 0) return {0, failed()};
  return {static_cast<int32_t>(count), {}};
}

enum class lock_result { held, held_by_another, not_supported };

// A write lock over the whole file, which another holder refuses. A file
// system without locks gives none. The lock belongs to this open of the
// file, so that a second open in this same process meets it as another
// process would.
lock_result lock_whole_file(int descriptor) {
#ifdef ZONECONV_LOCK_WITH_FLOCK
  if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return lock_result::held;
  if (errno == EWOULDBLOCK) return lock_result::held_by_another;
  return lock_result::not_supported;
#else
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(descriptor, F_OFD_SETLK, &lock) == 0) return lock_result::held;
  if (errno == EAGAIN || errno == EACCES) return lock_result::held_by_another;
  return lock_result::not_supported;
#endif
}

// Another holder is a sharing violation; a file system without locks lets
// the conversion go on unlocked.
system_error lock_against_writers(int descriptor) {
  if (lock_whole_file(descriptor) != lock_result::held_by_another) return {};
  return failed_as(errno, error_sharing_violation);  // the lock's own refusal
}

// Whether name, following links, is still the file of status.
bool still_named(const std::string& name, const struct stat& status) {
  struct stat named;
  return stat(name.c_str(), &named) == 0 && same_file(named, status);
}

// Where a name is looked up: its last component in the directory open
// as the run's, or the whole name from the current directory.
struct place {
  int directory;
  const char* name;
};

place place_of(file_id directory, const std::string& name) {
  if (directory == no_file) return {AT_FDCWD, name.c_str()};
  // The last component ends where the name ends, with its zero byte.
  return {static_cast<int>(directory), last_path_component(name).data()};
}

// Whether the name at its place, not followed if a link, is still the
// file of status.
bool still_there(place at, const struct stat& status) {
  struct stat named;
  return fstatat(at.directory, at.name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(named, status);
}

// What the name at its place is, not followed if a link.
entry_kind kind_at(place at) {
  struct stat status;
  if (fstatat(at.directory, at.name, &status, AT_SYMLINK_NOFOLLOW) != 0) return entry_kind::absent;
  return entry_kind_in(status);
}

name_hold not_held(entry_kind kind) {
  name_hold refused;
  refused.value.not_regular = kind;
  return refused;
}

// The directory itself, opened to be listed or flushed: from the run's
// open directory, or by its name.
int open_directory_again(file_id directory, const std::string& directory_part) {
  return directory == no_file
             ? open(directory_part.empty() ? "." : directory_part.c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC)
             : openat(static_cast<int>(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The permissions a replaced converted file passes on.
constexpr mode_t permission_bits = S_IRWXU | S_IRWXG | S_IRWXO;

// The permissions of like for the file open as descriptor, made to take
// its place: its group's bits are for like's group alone, so they go
// unless the file has that group or can be given it (its owner may not be
// in that group; the file made takes the group of its maker or of its
// directory).
mode_t permissions_like(const struct stat& like, int descriptor) {
  mode_t mode = like.st_mode & permission_bits;
  struct stat made;
  if (fstat(descriptor, &made) != 0) return mode & ~S_IRWXG;
  if (made.st_gid == like.st_gid || fchown(descriptor, static_cast<uid_t>(-1), like.st_gid) == 0) {
    return mode;
  }
  return mode & ~S_IRWXG;
}

// Names as long as the system takes: a last component of NAME_MAX bytes
// at most. The names made beside a converted file are looked up by that
// component alone in the run's directory, so the whole name has no limit.
constexpr name_limits posix_name_limits = {NAME_MAX, SIZE_MAX};

opened_file failed_open(system_error error) {
  opened_file result;
  result.error = std::move(error);
  return result;
}

// A file opened but then refused is closed again before the failure is given.
opened_file close_and_fail(int descriptor, system_error error) {
  close(descriptor);
  return failed_open(std::move(error));
}

}  // namespace

real_system::real_system()
    : standard_input_(hold_if_closed(STDIN_FILENO) ? STDIN_FILENO : no_file),
      standard_output_(hold_if_closed(STDOUT_FILENO) ? STDOUT_FILENO : no_file),
      standard_error_(hold_if_closed(STDERR_FILENO) ? STDERR_FILENO : no_file) {
  fail_own_writes_instead_of_ending();
}

file_id real_system::standard_handle(standard_stream stream) {
  switch (stream) {
    case standard_stream::input:
      return standard_input_;
    case standard_stream::output:
      return standard_output_;
    case standard_stream::error:
      break;
  }
  // Written even when it was closed at the start: then to the null device
  // held in its place, as the messages may be lost but stop nothing.
  return standard_error_ != no_file ? standard_error_ : STDERR_FILENO;
}

open_file_facts real_system::facts_of(file_id file) {
  open_file_facts facts;
  struct stat status;
  if (file != no_file && fstat(static_cast<int>(file), &status) == 0) {
    if (file_kind kind = kind_of(status); kind != file_kind::unknown) facts.kind = kind;
    facts.identity = identity_in(status);
  }
  facts.terminal = file != no_file && isatty(static_cast<int>(file)) == 1;
  return facts;
}

directory_entry real_system::find_entry(const std::string& name) {
  struct stat status;
  if (refused_name(name) || stat(name.c_str(), &status) != 0) return {};
  return {true, S_ISDIR(status.st_mode), S_ISREG(status.st_mode) ? uint64_t(status.st_size) : 0,
          S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)};
}

std::optional<file_identity> real_system::identity_of(const std::string& name) {
  struct stat status;
  if (refused_name(name) || stat(name.c_str(), &status) != 0) return std::nullopt;
  return identity_in(status);
}

entry_kind real_system::kind_of_entry(file_id directory, const std::string& name) {
  if (refused_name(name)) return entry_kind::absent;
  return kind_at(place_of(directory, name));
}

std::optional<std::string> real_system::link_target(const std::string& name) {
  if (refused_name(name)) return std::nullopt;
  // A target that fills the buffer may be longer: read again into more.
  std::string target(256, '\0');
  for (;;) {
    ssize_t length = readlink(name.c_str(), target.data(), target.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      if (target.starts_with('/')) return target;
      return name.substr(0, name.size() - last_path_component(name).size()) + target;
    }
    target.resize(target.size() * 2);
  }
}

opened_file real_system::open_for_reading(const std::string& name) {
  if (refused_name(name)) return failed_open(refused());
  int descriptor = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return failed_open(open_failed(name));
  struct stat status;
  if (fstat(descriptor, &status) != 0) return close_and_fail(descriptor, failed());
  return {{descriptor, kind_of(status), {}}, {}};
}

opened_file real_system::create_for_writing(const std::string& name, file_id keep) {
  if (refused_name(name)) return failed_open(refused());
  // Opened without emptying: it may be the very file that must be kept.
  int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) return failed_open(open_failed(name));
  struct stat status;
  if (fstat(descriptor, &status) != 0) return close_and_fail(descriptor, failed());
  struct stat kept;
  if (fstat(static_cast<int>(keep), &kept) == 0 && same_file(kept, status)) {
    return close_and_fail(descriptor, failed_as(EBUSY, error_sharing_violation));
  }
  // Only a disk file is held: a device or a pipe holds no bytes another
  // writer could mix with these, and two runs that each write a report to
  // /dev/null must not refuse each other.
  if (S_ISREG(status.st_mode)) {
    if (system_error error = lock_against_writers(descriptor)) {
      return close_and_fail(descriptor, std::move(error));
    }
  }
  // A batch conversion that held the file while this one opened it may
  // have put another in its place since: writing this one would be lost.
  if (S_ISREG(status.st_mode) && !still_named(name, status)) {
    return close_and_fail(descriptor, failed_as(EBUSY, error_sharing_violation));
  }
  if (S_ISREG(status.st_mode) && ftruncate(descriptor, 0) != 0) {
    return close_and_fail(descriptor, failed());
  }
  return {{descriptor, kind_of(status), {}}, {}};
}

transfer real_system::read_file(file_id file, void* buffer, int32_t size) {
  return counted(retried_while_interrupted(
      [&] { return read(static_cast<int>(file), buffer, static_cast<size_t>(size)); }));
}

system_error real_system::write_file(file_id file, const char* data, int32_t size) {
  return write_all(static_cast<int>(file), data, size);
}

file_size real_system::size_of(file_id file) {
  struct stat status;
  if (fstat(static_cast<int>(file), &status) != 0) return {0, failed()};
  return {static_cast<uint64_t>(status.st_size), {}};
}

transfer real_system::read_file_at(file_id file, void* buffer, int32_t size, uint64_t position) {
  return counted(retried_while_interrupted([&] {
    return pread(static_cast<int>(file), buffer, static_cast<size_t>(size),
                 static_cast<off_t>(position));
  }));
}

system_error real_system::write_file_at(file_id file, const char* data, int32_t size,
                                        uint64_t position) {
  return write_all(static_cast<int>(file), data, size, position);
}

// lseek to the end costs no more than an empty call; fstat, more.
file_size real_system::size_at_end(file_id file) {
  off_t end = lseek(static_cast<int>(file), 0, SEEK_END);
  if (end < 0) return {0, failed()};
  return {static_cast<uint64_t>(end), {}};
}

system_error real_system::reserve_file_space(file_id file, uint64_t size) {
#ifdef __linux__
  if (fallocate(static_cast<int>(file), 0, 0, static_cast<off_t>(size)) != 0) return failed();
  return {};
#else
  (void)file;
  (void)size;
  return error_of_errno(EOPNOTSUPP);
#endif
}

system_error real_system::copy_file_data(file_id from, file_id to, uint64_t position,
                                         uint64_t size) {
  auto in = static_cast<int>(from);
  auto out = static_cast<int>(to);
  off_t read_at = 0;
  auto write_at = static_cast<off_t>(position);
  uint64_t left = size;
#ifdef __linux__
  // In the kernel, or shared blocks where the file system can; refused
  // between file systems before 5.3 and by some file systems (EXDEV,
  // EINVAL, ENOSYS, EOPNOTSUPP), which then take reads and writes.
  while (left > 0) {
    ssize_t copied = copy_file_range(in, &read_at, out, &write_at,
                                     static_cast<size_t>(std::min<uint64_t>(left, 1 << 30)), 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied < 0 && read_at == 0 &&
        (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      break;
    }
    if (copied < 0) return failed();
    if (copied == 0) return failed_as(EIO, error_handle_eof);  // shorter than said
    left -= static_cast<uint64_t>(copied);
  }
#endif
  if (left == 0) return {};
  constexpr int32_t block = 1 << 20;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[block]);
  if (!buffer) return failed_as(ENOMEM, error_not_enough_memory);
  while (left > 0) {
    auto wanted = static_cast<int32_t>(std::min<uint64_t>(left, block));
    transfer read = read_file_at(from, buffer.get(), wanted, static_cast<uint64_t>(read_at));
    if (read.error) return read.error;
    if (read.value == 0) return failed_as(EIO, error_handle_eof);
    if (system_error error =
            write_all(out, buffer.get(), read.value, static_cast<uint64_t>(write_at))) {
      return error;
    }
    read_at += read.value;
    write_at += read.value;
    left -= static_cast<uint64_t>(read.value);
  }
  return {};
}

system_error real_system::flush_file(file_id file) {
  if (fdatasync(static_cast<int>(file)) != 0) return failed();
  return {};
}

system_error real_system::flush_file_part(file_id file, uint64_t position, uint64_t size) {
#ifdef __linux__
  if (size == 0) return {};  // which sync_file_range takes as "to the end"
  // The file's part alone, waiting for writes already started there too.
  constexpr unsigned int whole_part =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  if (sync_file_range(static_cast<int>(file), static_cast<off_t>(position),
                      static_cast<off_t>(size), whole_part) != 0 &&
      errno != ENOSYS) {  // no such call: flush_file does it all
    return failed();
  }
#else
  (void)file;
  (void)position;
  (void)size;
#endif
  return {};
}

std::optional<uint64_t> unwritten_pages(int descriptor) {
#ifdef __linux__
  // cachestat(2), 451 on every architecture of Linux's common numbering
  // (alpha aside); the C library may not have it yet.
  struct cachestat_range {
    uint64_t off = 0;
    uint64_t len = 0;  // to the end
  };
  struct cachestat {
    uint64_t nr_cache;
    uint64_t nr_dirty;
    uint64_t nr_writeback;
    uint64_t nr_evicted;
    uint64_t nr_recently_evicted;
  };
  constexpr long cachestat_call = 451;
  // Files seen through overlayfs (a container's) have their pages held by
  // the file beneath, which cachestat does not see; tmpfs pages are never
  // written out. Neither can tell.
  constexpr long overlayfs_magic = 0x794c7630;
  constexpr long tmpfs_magic = 0x01021994;
  struct statfs file_system {};
  if (fstatfs(descriptor, &file_system) != 0 ||
      static_cast<long>(file_system.f_type) == overlayfs_magic ||
      static_cast<long>(file_system.f_type) == tmpfs_magic) {
    return std::nullopt;
  }
  cachestat_range whole;
  cachestat pages{};
  if (syscall(cachestat_call, descriptor, &whole, &pages, 0) == 0) {
    return pages.nr_dirty + pages.nr_writeback;
  }
#else
  (void)descriptor;
#endif
  return std::nullopt;
}

void real_system::drop_cached_data(file_id file) {
#ifdef __linux__
  auto descriptor = static_cast<int>(file);
  if (unwritten_pages(descriptor) == 0) (void)posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
#else
  (void)file;
#endif
}

system_error real_system::close_file(file_id file) {
  // After EINTR the descriptor is closed all the same on Linux.
  if (close(static_cast<int>(file)) != 0 && errno != EINTR) return failed();
  return {};
}

opened_file real_system::open_directory(const std::string& directory_part) {
  if (refused_name(directory_part)) return failed_open(refused());
  const char* name = directory_part.empty() ? "." : directory_part.c_str();
  int descriptor = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
  // A directory that may be written and searched but not listed: its names
  // are all the run needs of it.
  if (descriptor < 0 && errno == EACCES) descriptor = open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  if (descriptor < 0) return failed_open(open_failed(directory_part));
  return {{descriptor, file_kind::unknown, {}}, {}};
}

std::vector<std::string> real_system::list_directory(file_id directory,
                                                     const std::string& directory_part) {
  std::vector<std::string> found;
  // A listing of its own, since the stream takes its descriptor.
  int listed = open_directory_again(directory, directory_part);
  if (listed < 0) return found;
  DIR* stream = fdopendir(listed);
  if (stream == nullptr) {
    close(listed);
    return found;
  }
  // Each stream is read by one thread only, which readdir allows.
  // cppcheck-suppress readdirCalled
  while (const dirent* entry = readdir(stream)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") found.push_back(directory_part + entry->d_name);
  }
  closedir(stream);
  return found;
}

system_error real_system::flush_directory(file_id directory, const std::string& directory_part) {
  if (directory != no_file && fsync(static_cast<int>(directory)) == 0) return {};
  // Open only for its names (O_PATH), or none given: opened to be flushed,
  // for the system's own reason when it cannot be.
  if (directory != no_file && errno != EBADF) return failed();
  int flushed = open_directory_again(directory, directory_part);
  if (flushed < 0) return open_failed(directory_part);
  system_error error = fsync(flushed) == 0 ? system_error{} : failed();
  close(flushed);
  return error;
}

system_error real_system::flush_file_system(file_id directory, const std::string& name) {
#ifdef __linux__
  // Any open file of the file system will do: the one just named, opened
  // for reading or, should its owner not read it, for writing (nothing is
  // written).
  place at = place_of(directory, name);
  constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int descriptor = openat(at.directory, at.name, O_RDONLY | flags);
  if (descriptor < 0 && errno == EACCES)
    descriptor = openat(at.directory, at.name, O_WRONLY | flags);
  if (descriptor < 0) return open_failed(name);
  system_error error = syncfs(descriptor) == 0 ? system_error{} : failed();
  close(descriptor);
  return error;
#else
  (void)directory;
  (void)name;
  return error_of_errno(ENOSYS);
#endif
}

opened_file real_system::create_exclusive(file_id directory, const std::string& name,
                                          file_id like) {
  if (refused_name(name)) return failed_open(refused());
  // Made with like's permissions (its owner's alone should they not be
  // known), which the umask may narrow, but for its group's until the file
  // has like's group, and then set to them before any byte is written: a
  // file kept from others is never readable by them while rewritten.
  // Where they cannot be set now, replace_held tries again, and fails.
  struct stat liked;
  bool like_known = like != no_file && fstat(static_cast<int>(like), &liked) == 0;
  mode_t mode = like == no_file ? 0666
                : like_known    ? liked.st_mode & permission_bits & ~S_IRWXG
                                : 0600;
  place at = place_of(directory, name);
  // The name copied first: once the file is made, nothing may fail for
  // memory before the caller holds it (interrupt.h).
  opened_file made;
  made.value.kind = file_kind::disk;
  made.value.name = name;
  int descriptor = openat(at.directory, at.name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (descriptor < 0) return failed_open(open_failed(name));
  if (like_known) (void)fchmod(descriptor, permissions_like(liked, descriptor));
  // Held from the start: a later run removes only the files no one holds.
  // Another run that took this one for such a file between the two
  // requests holds it now, and removes it: for this run, the name was
  // taken.
  if (lock_against_writers(descriptor)) {
    return close_and_fail(descriptor, failed_as(EEXIST, error_file_exists));
  }
  made.value.handle = descriptor;
  return made;
}

opened_file real_system::create_unnamed(file_id directory, const std::string& name) {
  if (refused_name(name)) return failed_open(refused());
  opened_file made;
  made.value.kind = file_kind::disk;
#ifndef ZONECONV_UNNAMED_BY_REMOVAL
  std::string_view part =
      std::string_view(name).substr(0, name.size() - last_path_component(name).size());
  std::string where = directory != no_file || part.empty() ? "." : std::string(part);
  int in = directory == no_file ? AT_FDCWD : static_cast<int>(directory);
  int unnamed = openat(in, where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0) {
    made.value.handle = unnamed;
    return made;
  }
  // A file system without files of no name (EOPNOTSUPP; EISDIR from
  // kernels before them) takes the fallback.
  if (errno != EOPNOTSUPP && errno != EISDIR) return failed_open(open_failed(name));
#endif
  place at = place_of(directory, name);
  int descriptor = openat(at.directory, at.name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0) return failed_open(open_failed(name));
  if (unlinkat(at.directory, at.name, 0) != 0) {
    system_error error = open_failed(name);
    (void)unlinkat(at.directory, at.name, 0);
    return close_and_fail(descriptor, std::move(error));
  }
  made.value.handle = descriptor;
  return made;
}

name_hold real_system::hold_name(file_id directory, const std::string& name) {
  name_hold held;
  if (refused_name(name)) {
    held.error = refused();
    return held;
  }
  place at = place_of(directory, name);
  for (;;) {
    // A device is never opened (a tape would rewind), nor a pipe.
    if (entry_kind there = kind_at(at); refused_as_not_regular(there)) return not_held(there);
    // Without following a link, and without waiting for a pipe's reader,
    // should one have taken the name since.
    constexpr int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int descriptor = openat(at.directory, at.name, flags);
    held.value.created = descriptor < 0 && errno == ENOENT;
    if (held.value.created) {
      descriptor = openat(at.directory, at.name, flags | O_CREAT | O_EXCL, 0666);
    }
    if (descriptor < 0 && held.value.created && errno == EEXIST) continue;
    if (descriptor < 0 && (errno == ELOOP || errno == ENXIO)) {
      int why = errno;
      if (entry_kind there = kind_at(at); refused_as_not_regular(there)) return not_held(there);
      errno = why;
    }
    if (descriptor < 0) return {{}, open_failed(name)};
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
      system_error error = failed();
      close(descriptor);
      return {{}, std::move(error)};
    }
    if (!S_ISREG(status.st_mode)) {
      close(descriptor);
      return not_held(entry_kind_in(status));
    }
    if (system_error error = lock_against_writers(descriptor)) {
      close(descriptor);
      return {{no_file, true, false, entry_kind::absent}, std::move(error)};
    }
    // Replaced before it was held: the file now there is the one to hold.
    if (!still_there(at, status)) {
      close(descriptor);
      continue;
    }
    held.value.handle = descriptor;
    return held;
  }
}

void real_system::release_name(file_id directory, name_holding& held, const std::string& name) {
  if (held.handle == no_file) return;
  struct stat status;
  place at = place_of(directory, name);
  if (held.created && fstat(static_cast<int>(held.handle), &status) == 0 &&
      still_there(at, status)) {
    (void)unlinkat(at.directory, at.name, 0);
  }
  close(static_cast<int>(held.handle));
  held = {};
}

system_error real_system::replace_held(file_id directory, const std::string& from,
                                       file_id from_file, name_holding& held, const std::string& to,
                                       bool /*write_through*/) {
  // The replaced file's permissions on the new one: a file kept from
  // others stays so.
  struct stat replaced;
  struct stat made;
  if (held.handle != no_file && !held.created &&
      fstat(static_cast<int>(held.handle), &replaced) == 0 &&
      fstat(static_cast<int>(from_file), &made) == 0) {
    mode_t wanted = permissions_like(replaced, static_cast<int>(from_file));
    if ((made.st_mode & permission_bits) != wanted &&
        fchmod(static_cast<int>(from_file), wanted) != 0) {
      return failed();
    }
  }
  place old_place = place_of(directory, from);
  place new_place = place_of(directory, to);
  if (renameat(old_place.directory, old_place.name, new_place.directory, new_place.name) != 0) {
    return open_failed(to);
  }
  // Held until replaced, and left open in held for the caller to close: a
  // dialogue that opened it meanwhile finds it gone once it is closed.
  return {};
}

bool real_system::remove_unless_held(file_id directory, const std::string& name) {
  place at = place_of(directory, name);
  int descriptor = openat(at.directory, at.name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status;
  // Only a lock shows that no conversion writes it.
  bool removed = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                 lock_whole_file(descriptor) == lock_result::held && still_there(at, status) &&
                 unlinkat(at.directory, at.name, 0) == 0;
  close(descriptor);
  return removed;
}

system_error real_system::remove_file(file_id directory, const std::string& name) {
  place at = place_of(directory, name);
  if (unlinkat(at.directory, at.name, 0) != 0) return failed();
  return {};
}

int real_system::spare_descriptors() {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT_MAX;
  // The descriptors open now, counted where the system lists them.
  int open_now = 0;
  if (DIR* listed = opendir("/proc/self/fd")) {
    // cppcheck-suppress readdirCalled
    while (const dirent* entry = readdir(listed)) open_now += entry->d_name[0] != '.';
    closedir(listed);
    --open_now;  // the listing's own
  } else {
    open_now = 3;
  }
  rlim_t spare = limit.rlim_cur > rlim_t(open_now) ? limit.rlim_cur - rlim_t(open_now) : 0;
  return spare > rlim_t(INT_MAX) ? INT_MAX : static_cast<int>(spare);
}

void real_system::end_as_closed_pipe_ends() {
  (void)std::signal(SIGPIPE, SIG_DFL);
  (void)std::raise(SIGPIPE);
}

namespace {

// From the system's link to the running executable; where there is none,
// or it cannot be read, the program goes by its own name.
std::string executable_path() {
#ifdef ZONECONV_EXECUTABLE_LINK
  char path[4096];
  ssize_t length = readlink(ZONECONV_EXECUTABLE_LINK, path, sizeof path);
  if (length > 0) return std::string(path, static_cast<std::size_t>(length));
#endif
  return "zoneconv";
}

#ifdef ZONECONV_LOAD_BASE_BY_DLADDR
// An object of the program's own, in the executable that dladdr describes.
const char in_the_program = 0;

// 0 should dladdr fail, and the report counts its addresses from 0.
uintptr_t load_base() {
  Dl_info found;
  if (dladdr(&in_the_program, &found) == 0) return 0;
  return reinterpret_cast<uintptr_t>(found.dli_fbase);
}
#else
uintptr_t load_base() { return reinterpret_cast<uintptr_t>(&__executable_start); }
#endif

}  // namespace

executable_facts real_system::executable() { return {executable_path(), load_base()}; }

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

// The dialogue's file interface takes names of at most this many
// characters.
constexpr std::string::size_type longest_dialogue_name = 259;

bool beyond_dialogue_name_length(const std::string& name) {
  return name.size() > longest_dialogue_name;
}

std::string_view last_path_component(std::string_view path) {
  std::string_view::size_type slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string component_as_compared(std::string_view component) { return std::string(component); }

std::string temporary_stem_of(const std::string& name) {
  std::string_view base = last_path_component(name);
  return temporary_stem(std::string_view(name).substr(0, name.size() - base.size()), base, base,
                        posix_name_limits);
}
