// Preloaded into the program under test (LD_PRELOAD), and steered by its
// environment:
//
// ZONECONV_CALL_LOG=FILE appends to FILE one line for each read, write,
// copy_file_range, fdatasync, fsync, sync_file_range, syncfs and rename
// the program makes, in the order they end:
//   OPERATION \t DESCRIPTOR \t BYTES ASKED \t RESULT \t NAME [\t MORE]
// NAME is the descriptor's file as /proc/self/fd names it (for
// copy_file_range, the file written), or a rename's old name, made
// absolute; MORE is a rename's new name; for a write to standard output or
// standard error, the first bytes written, escaped; for pread, pwrite,
// copy_file_range and sync_file_range, the position in the file (written)
// where the bytes start.
// Each thread the program asks for is a line "thread -1 0 RESULT -", its
// RESULT pthread_create's (0 for a thread made).
//
// ZONECONV_IO_CAP=LOW-HIGH cuts every read and write that asks for more
// than LOW bytes to a cap between LOW and HIGH, another at each call, so
// that a program reading records or writing lines in large blocks gets
// them cut at every offset. A request of LOW bytes or fewer is left whole.
//
// ZONECONV_RENAME_HOLD=FILE holds every rename back while FILE is there
// (20 seconds at most), after making FILE.reached to show that one is
// waiting: a test can then look at the program's files, or run another
// program, in the moment before a rename.
//
// ZONECONV_TRAP_AT_WRITE=N makes the Nth write to a file the program
// opened (a descriptor above 2) a fault of the program itself: a trap
// instruction (SIGILL) in its own thread, where that write was asked.
//
// ZONECONV_NAME_TAKEN=file or ZONECONV_NAME_TAKEN=link:TARGET takes, just
// before the program asks for it, the first name it creates a file under
// with ".zoneconv-" in its last component (as files are named while they
// are written, before they become converted files): by a file holding
// "taken\n", or by a symbolic link to TARGET.
//
// ZONECONV_ALLOCATIONS=SIZE:N lets the first N allocations (operator new
// and new[]) of SIZE bytes or more succeed, and fails every one of that
// size after them, as memory that has run out fails them: the program's
// new handler is called, else std::bad_alloc thrown.
//
// ZONECONV_MEMORY_GONE_AT_WRITE=N fails every allocation, of any size,
// once the Nth write (write or pwrite) to a file the program opened is
// done.
//
// Each line is made on the stack and written in one request to a file
// opened for appending: threads may log at once, and nothing here takes a
// lock or allocates, even in a signal handler.

// The C library's checked inline wrappers would stand in for the
// definitions here.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

int log_descriptor = -1;
char rename_hold[4096];  // empty: no rename is held
char rename_reached[4096 + 8];
std::size_t cap_low = 0;
std::size_t cap_high = 0;  // 0: nothing is cut
std::atomic<uint64_t> capped_calls{0};
long trap_at_write = 0;  // 0: no trap
std::atomic<long> file_writes{0};
const char* name_taken = nullptr;  // "file", "link:TARGET", or none
std::atomic<bool> name_taken_yet{false};
std::size_t limited_size = 0;
long allocations_allowed = -1;  // of limited_size or more; -1: no limit
std::atomic<long> limited_allocations{0};
long memory_gone_at_write = 0;  // 0: never
std::atomic<long> writes_to_files{0};
std::atomic<bool> memory_gone{false};

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using read_function = ssize_t (*)(int, void*, size_t);
using write_function = ssize_t (*)(int, const void*, size_t);
using pread_function = ssize_t (*)(int, void*, size_t, off_t);
using pwrite_function = ssize_t (*)(int, const void*, size_t, off_t);
using read_chk_function = ssize_t (*)(int, void*, size_t, size_t);
using pread_chk_function = ssize_t (*)(int, void*, size_t, off_t, size_t);
using sync_function = int (*)(int);
using sync_range_function = int (*)(int, off_t, off_t, unsigned int);
using copy_range_function = ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned int);
using rename_function = int (*)(const char*, const char*);
using renameat_function = int (*)(int, const char*, int, const char*);
using thread_function = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using openat_function = int (*)(int, const char*, int, ...);

// The C library's own, found before the program's first call.
struct real_calls {
  read_function read;
  write_function write;
  pread_function pread;
  pwrite_function pwrite;
  read_chk_function read_chk;
  pread_chk_function pread_chk;
  sync_function fdatasync;
  sync_function fsync;
  sync_function syncfs;
  sync_range_function sync_file_range;
  copy_range_function copy_file_range;
  rename_function rename;
  renameat_function renameat;
  thread_function pthread_create;
  openat_function openat;
};
real_calls real;

void find_real_calls() {
  real = {.read = next<read_function>("read"),
          .write = next<write_function>("write"),
          .pread = next<pread_function>("pread"),
          .pwrite = next<pwrite_function>("pwrite"),
          .read_chk = next<read_chk_function>("__read_chk"),
          .pread_chk = next<pread_chk_function>("__pread_chk"),
          .fdatasync = next<sync_function>("fdatasync"),
          .fsync = next<sync_function>("fsync"),
          .syncfs = next<sync_function>("syncfs"),
          .sync_file_range = next<sync_range_function>("sync_file_range"),
          .copy_file_range = next<copy_range_function>("copy_file_range"),
          .rename = next<rename_function>("rename"),
          .renameat = next<renameat_function>("renameat"),
          .pthread_create = next<thread_function>("pthread_create"),
          .openat = next<openat_function>("openat")};
}

// "LOW-HIGH", with 0 < LOW <= HIGH; anything else cuts nothing.
void read_cap(const char* setting) {
  if (setting == nullptr) return;
  char* end = nullptr;
  unsigned long low = std::strtoul(setting, &end, 10);
  if (*end != '-') return;
  unsigned long high = std::strtoul(end + 1, &end, 10);
  if (*end != '\0' || low == 0 || high < low) return;
  cap_low = low;
  cap_high = high;
}

__attribute__((constructor)) void start() {
  find_real_calls();
  read_cap(std::getenv("ZONECONV_IO_CAP"));
  if (const char* hold = std::getenv("ZONECONV_RENAME_HOLD")) {
    std::size_t length = std::strlen(hold);
    if (length < sizeof rename_hold) {
      const char reached[] = ".reached";
      for (std::size_t at = 0; at <= length; ++at) rename_hold[at] = hold[at];
      for (std::size_t at = 0; at < length; ++at) rename_reached[at] = hold[at];
      for (std::size_t at = 0; at < sizeof reached; ++at) rename_reached[length + at] = reached[at];
    }
  }
  if (const char* trap = std::getenv("ZONECONV_TRAP_AT_WRITE")) {
    trap_at_write = std::strtol(trap, nullptr, 10);
  }
  name_taken = std::getenv("ZONECONV_NAME_TAKEN");
  if (const char* limit = std::getenv("ZONECONV_ALLOCATIONS")) {
    char* end = nullptr;
    limited_size = std::strtoul(limit, &end, 10);
    if (*end == ':') allocations_allowed = std::strtol(end + 1, nullptr, 10);
  }
  if (const char* gone = std::getenv("ZONECONV_MEMORY_GONE_AT_WRITE")) {
    memory_gone_at_write = std::strtol(gone, nullptr, 10);
  }
  const char* log = std::getenv("ZONECONV_CALL_LOG");
  if (log == nullptr) return;
  int opened = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (opened < 0) return;
  // Far from the descriptors the program opens and counts.
  log_descriptor = fcntl(opened, F_DUPFD_CLOEXEC, 900);
  close(opened);
}

// The bytes a call may move: all it asks for, or its cap.
std::size_t allowed(std::size_t asked) {
  if (cap_high == 0 || asked <= cap_low) return asked;
  uint64_t n = capped_calls.fetch_add(1, std::memory_order_relaxed) + 1;
  // splitmix64's mixing, so that caps follow in no short cycle.
  n = (n ^ (n >> 30)) * 0xbf58476d1ce4e5b9u;
  n = (n ^ (n >> 27)) * 0x94d049bb133111ebu;
  n ^= n >> 31;
  std::size_t cap = cap_low + static_cast<std::size_t>(n % (cap_high - cap_low + 1));
  return asked < cap ? asked : cap;
}

// value's decimal digits at to, which has room for 20; their count.
std::size_t put_digits(char* to, unsigned long long value) {
  char reversed[20];
  std::size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::size_t i = 0; i < count; ++i) to[i] = reversed[count - 1 - i];
  return count;
}

// A log line, filled on the stack.
struct line {
  char text[10000];
  std::size_t length = 0;

  void add(char c) {
    if (length < sizeof text - 1) text[length++] = c;
  }
  void add(const char* s) {
    while (*s != '\0') add(*s++);
  }
  void add_number(long long value) {
    if (value < 0) add('-');
    char digits[20];
    std::size_t count =
        put_digits(digits, value < 0 ? 0ull - static_cast<unsigned long long>(value) : value);
    for (std::size_t i = 0; i < count; ++i) add(digits[i]);
  }
  void tab() { add('\t'); }

  // The file the descriptor leads to.
  void add_descriptor_name(int descriptor) {
    char path[40] = "/proc/self/fd/";
    std::size_t end = 14 + put_digits(path + 14, static_cast<unsigned long long>(descriptor));
    path[end] = '\0';
    char target[4200];
    ssize_t size = readlink(path, target, sizeof target - 1);
    if (size < 0) {
      add('?');
      return;
    }
    target[size] = '\0';
    add(target);
  }

  // A name as the program gave it, made absolute from the directory it is
  // taken from.
  void add_name(int directory, const char* name) {
    if (name[0] != '/') {
      char here[4200];
      if (directory == AT_FDCWD) {
        add(getcwd(here, sizeof here) != nullptr ? here : "?");
      } else {
        add_descriptor_name(directory);
      }
      add('/');
    }
    add(name);
  }

  void add_escaped(const char* data, std::size_t size) {
    static constexpr char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < size && i < 80; ++i) {
      auto c = static_cast<unsigned char>(data[i]);
      if (c == '\n') {
        add("\\n");
      } else if (c == '\r') {
        add("\\r");
      } else if (c == '\t') {
        add("\\t");
      } else if (c == '\\') {
        add("\\\\");
      } else if (c < 0x20 || c >= 0x7f) {
        add("\\x");
        add(hex[c >> 4]);
        add(hex[c & 15]);
      } else {
        add(static_cast<char>(c));
      }
    }
  }

  void write_out() {
    add('\n');
    (void)real.write(log_descriptor, text, length);
  }
};

void start_line(line& l, const char* operation, int descriptor, long long asked, long long result) {
  l.add(operation);
  l.tab();
  l.add_number(descriptor);
  l.tab();
  l.add_number(asked);
  l.tab();
  l.add_number(result);
  l.tab();
}

void log_transfer(const char* operation, int descriptor, std::size_t asked, ssize_t result,
                  const void* written = nullptr) {
  if (log_descriptor < 0 || descriptor == log_descriptor) return;
  int saved = errno;
  line l;
  start_line(l, operation, descriptor, static_cast<long long>(asked), result);
  l.add_descriptor_name(descriptor);
  if (written != nullptr && result > 0 && (descriptor == 1 || descriptor == 2)) {
    l.tab();
    l.add_escaped(static_cast<const char*>(written), static_cast<std::size_t>(result));
  }
  l.write_out();
  errno = saved;
}

// A call on a part of a file: its position follows the name.
void log_at(const char* operation, int descriptor, long long asked, long long result,
            long long position) {
  if (log_descriptor < 0 || descriptor == log_descriptor) return;
  int saved = errno;
  line l;
  start_line(l, operation, descriptor, asked, result);
  l.add_descriptor_name(descriptor);
  l.tab();
  l.add_number(position);
  l.write_out();
  errno = saved;
}

void log_sync(const char* operation, int descriptor, int result) {
  if (log_descriptor < 0) return;
  int saved = errno;
  line l;
  start_line(l, operation, descriptor, 0, result);
  l.add_descriptor_name(descriptor);
  l.write_out();
  errno = saved;
}

void log_rename(int from_directory, const char* from, int to_directory, const char* to,
                int result) {
  if (log_descriptor < 0) return;
  int saved = errno;
  line l;
  start_line(l, "rename", -1, 0, result);
  l.add_name(from_directory, from);
  l.tab();
  l.add_name(to_directory, to);
  l.write_out();
  errno = saved;
}

void log_thread(int result) {
  if (log_descriptor < 0) return;
  int saved = errno;
  line l;
  start_line(l, "thread", -1, 0, result);
  l.add('-');
  l.write_out();
  errno = saved;
}

// After a write to a file the program opened.
void count_write_to_file(int descriptor) {
  if (descriptor <= 2 || descriptor == log_descriptor || memory_gone_at_write == 0) return;
  if (writes_to_files.fetch_add(1) + 1 >= memory_gone_at_write) memory_gone.store(true);
}

bool allocation_fails(std::size_t size) {
  if (memory_gone.load()) return true;
  if (allocations_allowed < 0 || size < limited_size) return false;
  return limited_allocations.fetch_add(1) >= allocations_allowed;
}

// As the C++ library allocates: a failure calls the new handler, which
// may make room, throw, or end the program, and is tried again.
void* allocate(std::size_t size) {
  for (;;) {
    void* memory = allocation_fails(size) ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (memory != nullptr) return memory;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

// Waits while the hold file is there, having said that it waits.
void wait_while_held() {
  if (rename_hold[0] == '\0' || access(rename_hold, F_OK) != 0) return;
  int reached = open(rename_reached, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (reached >= 0) close(reached);
  struct timespec moment = {0, 10000000};
  for (int waited = 0; waited < 2000 && access(rename_hold, F_OK) == 0; ++waited) {
    (void)nanosleep(&moment, nullptr);
  }
}

// The first time the program creates a file of such a name, another
// takes the name first.
void take_name_first(int directory, const char* name, int flags) {
  if (name_taken == nullptr || (flags & O_CREAT) == 0) return;
  const char* last = std::strrchr(name, '/');
  if (std::strstr(last != nullptr ? last + 1 : name, ".zoneconv-") == nullptr) return;
  if (name_taken_yet.exchange(true)) return;
  int saved = errno;
  if (std::strncmp(name_taken, "link:", 5) == 0) {
    (void)symlinkat(name_taken + 5, directory, name);
  } else {
    int taken = real.openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (taken >= 0) {
      (void)real.write(taken, "taken\n", 6);
      close(taken);
    }
  }
  errno = saved;
}

}  // namespace

// They take the place of the C library's. (Its parameter names are
// reserved.)
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t read(int descriptor, void* buffer, size_t size) {
  if (real.read == nullptr) find_real_calls();
  ssize_t result = real.read(descriptor, buffer, allowed(size));
  log_transfer("read", descriptor, size, result);
  return result;
}

// The checked forms a fortified build calls where it knows the buffer's size.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" ssize_t __read_chk(int descriptor, void* buffer, size_t size, size_t buffer_size) {
  if (real.read_chk == nullptr) find_real_calls();
  ssize_t result = real.read_chk(descriptor, buffer, allowed(size), buffer_size);
  log_transfer("read", descriptor, size, result);
  return result;
}

extern "C" ssize_t pread(int descriptor, void* buffer, size_t size, off_t position) {
  if (real.pread == nullptr) find_real_calls();
  ssize_t result = real.pread(descriptor, buffer, allowed(size), position);
  log_at("pread", descriptor, static_cast<long long>(size), result, position);
  return result;
}

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" ssize_t __pread_chk(int descriptor, void* buffer, size_t size, off_t position,
                               size_t buffer_size) {
  if (real.pread_chk == nullptr) find_real_calls();
  ssize_t result = real.pread_chk(descriptor, buffer, allowed(size), position, buffer_size);
  log_at("pread", descriptor, static_cast<long long>(size), result, position);
  return result;
}

extern "C" ssize_t write(int descriptor, const void* data, size_t size) {
  if (real.write == nullptr) find_real_calls();
  if (descriptor == log_descriptor) return real.write(descriptor, data, size);
  if (descriptor > 2 && trap_at_write > 0 && file_writes.fetch_add(1) + 1 == trap_at_write) {
    __builtin_trap();
  }
  ssize_t result = real.write(descriptor, data, allowed(size));
  log_transfer("write", descriptor, size, result, data);
  count_write_to_file(descriptor);
  return result;
}

extern "C" ssize_t pwrite(int descriptor, const void* data, size_t size, off_t position) {
  if (real.pwrite == nullptr) find_real_calls();
  ssize_t result = real.pwrite(descriptor, data, allowed(size), position);
  log_at("pwrite", descriptor, static_cast<long long>(size), result, position);
  count_write_to_file(descriptor);
  return result;
}

extern "C" int fdatasync(int descriptor) {
  if (real.fdatasync == nullptr) find_real_calls();
  int result = real.fdatasync(descriptor);
  log_sync("fdatasync", descriptor, result);
  return result;
}

extern "C" int fsync(int descriptor) {
  if (real.fsync == nullptr) find_real_calls();
  int result = real.fsync(descriptor);
  log_sync("fsync", descriptor, result);
  return result;
}

extern "C" int syncfs(int descriptor) {
  if (real.syncfs == nullptr) find_real_calls();
  int result = real.syncfs(descriptor);
  log_sync("syncfs", descriptor, result);
  return result;
}

extern "C" int sync_file_range(int descriptor, off_t position, off_t size, unsigned int flags) {
  if (real.sync_file_range == nullptr) find_real_calls();
  int result = real.sync_file_range(descriptor, position, size, flags);
  log_at("sync_file_range", descriptor, size, result, position);
  return result;
}

extern "C" ssize_t copy_file_range(int from, off_t* from_position, int to, off_t* to_position,
                                   size_t size, unsigned int flags) {
  if (real.copy_file_range == nullptr) find_real_calls();
  // Without a position the file's own offset is taken: logged as -1.
  long long at = to_position != nullptr ? *to_position : -1;
  ssize_t result = real.copy_file_range(from, from_position, to, to_position, size, flags);
  log_at("copy_file_range", to, static_cast<long long>(size), result, at);
  return result;
}

extern "C" int rename(const char* from, const char* to) {
  if (real.rename == nullptr) find_real_calls();
  wait_while_held();
  int result = real.rename(from, to);
  log_rename(AT_FDCWD, from, AT_FDCWD, to, result);
  return result;
}

extern "C" int renameat(int from_directory, const char* from, int to_directory, const char* to) {
  if (real.renameat == nullptr) find_real_calls();
  wait_while_held();
  int result = real.renameat(from_directory, from, to_directory, to);
  log_rename(from_directory, from, to_directory, to, result);
  return result;
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  if (real.pthread_create == nullptr) find_real_calls();
  int result = real.pthread_create(thread, attributes, start, argument);
  log_thread(result);
  return result;
}

extern "C" int openat(int directory, const char* name, int flags, ...) {
  if (real.openat == nullptr) find_real_calls();
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  take_name_first(directory, name, flags);
  return real.openat(directory, name, flags, mode);
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)

// They take the place of the C++ library's, with the delete operators
// that go with them.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
