#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error_codes.h"
#include "platform/non_regular_entries_testing.h"
#include "platform/real_system.h"
#include "platform/system.h"
#include "platform/unwritten_pages-posix.h"

namespace {

// Where the system mapped the start of this program's file, from
// /proc/self/maps: the mapping at offset 0 of the file that holds an
// object of the program. 0 when that cannot be read.
uintptr_t mapped_start_of_program() {
  static const char in_the_program = 0;
  const auto address = reinterpret_cast<uintptr_t>(&in_the_program);
  struct mapping {
    uintptr_t start = 0;
    uintptr_t end = 0;
    uintptr_t offset = 0;
    std::string file;
  };
  std::vector<mapping> mappings;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    mapping m;
    char dash;
    std::string permissions;
    std::string device;
    std::string inode;
    fields >> std::hex >> m.start >> dash >> m.end >> permissions >> m.offset >> device >> inode;
    fields >> std::ws;
    std::getline(fields, m.file);
    mappings.push_back(m);
  }
  for (const mapping& holder : mappings) {
    if (address < holder.start || address >= holder.end) continue;
    for (const mapping& m : mappings) {
      if (m.file == holder.file && m.offset == 0) return m.start;
    }
  }
  return 0;
}

// Making a real_system also sets this test program's SIGPIPE and SIGXFSZ
// to fail its own writes; none of its tests depends on them.
TEST(PosixSystem, LoadBaseIsWhereTheProgramsFileIsMapped) {
  uintptr_t mapped = mapped_start_of_program();
  if (mapped == 0) GTEST_SKIP() << "no /proc/self/maps";
  real_system system;
  EXPECT_EQ(system.executable().load_base, mapped);
}

TEST(PosixSystem, ExecutablePathIsThisProgramsFileOrElseTheProgramsName) {
  real_system system;
  std::string path = system.executable().path;
#ifdef ZONECONV_EXECUTABLE_LINK
  EXPECT_EQ(path.front(), '/') << path;
  EXPECT_EQ(last_path_component(path), "zoneconv_tests");
#else
  EXPECT_EQ(path, "zoneconv");
#endif
}

TEST(PosixSystem, ExecutableNameFollowsTheLastSlash) {
  EXPECT_EQ(last_path_component("/opt/astro/bin/zoneconv"), "zoneconv");
  EXPECT_EQ(last_path_component("zoneconv"), "zoneconv");
  // A backslash is part of a name here, not a separator.
  EXPECT_EQ(last_path_component("/opt/astro/zone\\conv"), "zone\\conv");
}

// Each code the POSIX layer gives, with the errno it is made of and that
// errno's words, as glibc spells them.
struct code_reason {
  int errno_value;
  int32_t code;
  const char* words;
};
// clang-format off
constexpr code_reason code_reasons[] = {
    {ENOENT, 2, "No such file or directory"},  {ENOTDIR, 3, "Not a directory"},
    {EMFILE, 4, "Too many open files"},        {EACCES, 5, "Permission denied"},
    {EBADF, 6, "Bad file descriptor"},         {ENOMEM, 8, "Cannot allocate memory"},
    {ENXIO, 21, "No such device or address"},  {EBUSY, 32, "Device or resource busy"},
    {EEXIST, 80, "File exists"},               {EINVAL, 87, "Invalid argument"},
    {ENOSPC, 112, "No space left on device"},  {EPIPE, 232, "Broken pipe"},
    {EFAULT, 998, "Bad address"},              {EIO, 1117, "Input/output error"},
};
// clang-format on

TEST(PosixSystem, EveryFailureCarriesItsCodeAndItsOwnErrnosWordsOnAnyThread) {
  for (const code_reason& c : code_reasons) {
    system_error error = error_of_errno(c.errno_value);
    EXPECT_EQ(error.code, c.code) << c.words;
    EXPECT_EQ(error.reason, c.words) << c.code;
  }
  real_system system;
  // A failure's own errno, where several give its code; made on another
  // thread, and kept whatever fails after it.
  std::string directory = std::filesystem::temp_directory_path().string();
  opened_file opened;
  std::thread([&] { opened = system.create_for_writing(directory, no_file); }).join();
  opened_file missing = system.open_for_reading(directory + "/no-such-zone");
  ASSERT_EQ(opened.error.code, 5);
  EXPECT_EQ(opened.error.reason, "Is a directory");
  EXPECT_EQ(missing.error.code, 2);
  EXPECT_EQ(missing.error.reason, "No such file or directory");
}

TEST(PosixSystem, LettersAreUtf8UnderAUtf8LocaleAndLatin1Otherwise) {
  const char* before = std::getenv("LC_ALL");
  std::string kept = before != nullptr ? before : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(spelled_in_ansi_character_set(U'\u00E9'), "\xC3\xA9");
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(spelled_in_ansi_character_set(U'\u00E9'), "\xE9");
  EXPECT_EQ(spelled_in_ansi_character_set(U'\u20AC'), "");
  if (before != nullptr) {
    setenv("LC_ALL", kept.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

// The pages of the file the system holds in memory, by mincore.
std::size_t cached_pages(int descriptor, std::size_t size) {
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
  if (mapped == MAP_FAILED) return 0;
  auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((size + page - 1) / page);
  std::size_t cached = 0;
  if (mincore(mapped, size, resident.data()) == 0) {
    for (unsigned char state : resident) cached += state & 1;
  }
  munmap(mapped, size);
  return cached;
}

// A file of the test's own in the current directory, removed at the end
// whatever happens.
struct scratch_file {
  explicit scratch_file(const std::string& kind)
      : name("cached-data-" + kind + "-" + std::to_string(getpid())),
        descriptor(open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}
  ~scratch_file() {
    if (descriptor >= 0) close(descriptor);
    unlink(name.c_str());
  }
  scratch_file(const scratch_file&) = delete;
  scratch_file& operator=(const scratch_file&) = delete;
  std::string name;
  int descriptor;
};

// What the system holds of a file just written: its pages in memory and
// those still to be written out.
struct held_pages {
  std::size_t cached;
  std::optional<uint64_t> unwritten;
  bool operator==(const held_pages&) const = default;
};

held_pages held_pages_of(int descriptor, std::size_t size) {
  return {cached_pages(descriptor, size), unwritten_pages(descriptor)};
}

// The cached data of a file go only once all of them are written out:
// a file just written keeps them, not even started on their way out, and
// loses them once flushed. The system writes dirty pages out by itself
// too (its flusher, or another program's sync under load): a second file
// written alike and left alone shows it, and an attempt in which that one
// changed tells nothing. A wrong drop shows in every attempt that tells.
TEST(PosixSystem, CachedDataGoOnlyWhenNoneWaitsToBeWritten) {
  real_system system;
  constexpr std::size_t size = 4 << 20;
  const std::string data(size, 'x');
  int telling = 0;
  int attempts = 0;
  bool left_alone = false;
  while (!left_alone && telling < 3 && attempts < 20) {
    ++attempts;
    scratch_file file("dropped");
    scratch_file beside("kept");
    ASSERT_GE(file.descriptor, 0) << std::strerror(errno);
    ASSERT_GE(beside.descriptor, 0) << std::strerror(errno);
    ASSERT_EQ(write(file.descriptor, data.data(), size), static_cast<ssize_t>(size));
    ASSERT_EQ(write(beside.descriptor, data.data(), size), static_cast<ssize_t>(size));
    held_pages written = held_pages_of(file.descriptor, size);
    held_pages written_beside = held_pages_of(beside.descriptor, size);
    if (!written.unwritten) GTEST_SKIP() << "the system cannot tell what waits to be written here";
    ASSERT_GT(written.cached, 0u);
    system.drop_cached_data(file.descriptor);
    // A write started would be done a moment later, on any disk the
    // tests run on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    left_alone = held_pages_of(file.descriptor, size) == written;
    if (held_pages_of(beside.descriptor, size) == written_beside) ++telling;
    ASSERT_EQ(fdatasync(file.descriptor), 0);
    system.drop_cached_data(file.descriptor);
    EXPECT_LT(cached_pages(file.descriptor, size), written.cached / 2);
  }
  if (!left_alone && telling < 3) {
    GTEST_SKIP() << "the system wrote files out by itself in " << attempts - telling << " of "
                 << attempts << " attempts";
  }
  EXPECT_TRUE(left_alone) << "a file still to be written lost its cached data or was started "
                             "on its way out, in each of "
                          << telling << " attempts in which a file beside it was left alone";
}

// The names of the entries of a directory that inotify saw opened since
// the last call.
std::vector<std::string> opened_entries(int watching) {
  std::vector<std::string> names;
  alignas(inotify_event) char events[4096];
  for (ssize_t length; (length = read(watching, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if ((event->mask & IN_OPEN) != 0 && event->len > 0) names.emplace_back(event->name);
      at += sizeof(inotify_event) + event->len;
    }
  }
  return names;
}

// Only a regular file is held: a symbolic link (to a file, or dangling),
// a FIFO (with a reader, which a write would reach), a socket and a
// device are refused as what they are, by name or in the run's open
// directory, and left as they are, never opened.
TEST(PosixSystem, HoldRefusesWhatIsNoRegularFileUnopenedAndLeavesIt) {
  struct kind_case {
    const char* name;
    entry_kind kind;
    std::function<bool(const std::string&)> make;
  };
  int reader = -1;
  const kind_case cases[] = {
      {"fifo", entry_kind::fifo,
       [&reader](const std::string& path) {
         if (mkfifo(path.c_str(), 0666) != 0) return false;
         reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         return reader >= 0;
       }},
      {"socket", entry_kind::socket, make_socket_file},
      {"null", entry_kind::character_device, make_null_device},
      {"link", entry_kind::symbolic_link,
       [](const std::string& path) { return symlink("target", path.c_str()) == 0; }},
      {"dangling", entry_kind::symbolic_link,
       [](const std::string& path) { return symlink("nowhere", path.c_str()) == 0; }},
  };
  std::string directory =
      std::filesystem::temp_directory_path().string() + "/hold-" + std::to_string(getpid()) + "/";
  ASSERT_TRUE(std::filesystem::create_directory(directory));
  std::ofstream(directory + "target") << "kept";
  real_system system;
  opened_file opened = system.open_directory(directory);
  ASSERT_FALSE(opened.error) << opened.error.reason;
  for (const kind_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = directory + c.name;
    if (!c.make(path)) {
      std::cout << "[ SKIPPED  ] " << c.name << ": " << std::strerror(errno) << "\n";
      continue;
    }
    struct stat before;
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    int watching = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watching, directory.c_str(), IN_OPEN), 0);
    EXPECT_EQ(system.kind_of_entry(no_file, path), c.kind);
    for (file_id in : {no_file, opened.value.handle}) {
      name_hold held = system.hold_name(in, path);
      EXPECT_EQ(held.value.handle, no_file);
      EXPECT_EQ(held.value.not_regular, c.kind);
      EXPECT_FALSE(held.error) << held.error.reason;
      EXPECT_FALSE(held.value.created);
      system.release_name(in, held.value, path);
    }
    EXPECT_EQ(opened_entries(watching), std::vector<std::string>());
    close(watching);
    struct stat after;
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  if (reader >= 0) close(reader);
  (void)system.close_file(opened.value.handle);
  std::ifstream target(directory + "target");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "kept");
  EXPECT_FALSE(std::filesystem::exists(directory + "nowhere"));
  std::filesystem::remove_all(directory);
}

// A disk file opened for writing is held against a second writer; a
// device is not, so that runs writing to /dev/null do not refuse each
// other.
TEST(PosixSystem, OnlyADiskFileOpenedForWritingIsHeldAgainstOtherWriters) {
  std::string file =
      std::filesystem::temp_directory_path().string() + "/held-" + std::to_string(getpid());
  real_system system;
  for (const std::string& name : {std::string("/dev/null"), file}) {
    SCOPED_TRACE(name);
    opened_file first = system.create_for_writing(name, no_file);
    ASSERT_FALSE(first.error) << first.error.reason;
    opened_file second = system.create_for_writing(name, no_file);
    if (name == file) {
      EXPECT_EQ(second.error.code, error_sharing_violation);
    } else {
      EXPECT_FALSE(second.error) << second.error.reason;
      (void)system.close_file(second.value.handle);
    }
    (void)system.close_file(first.value.handle);
  }
  std::filesystem::remove(file);
}

// The replaced file stays open after the replacement, with no name and
// its bytes still there, for the caller to close: its last close lets go
// of its data. What a hold made is left open the same way.
TEST(PosixSystem, ReplacementLeavesTheReplacedFileOpenWithoutItsName) {
  std::string directory = std::filesystem::temp_directory_path().string() + "/replaced-" +
                          std::to_string(getpid()) + "/";
  ASSERT_TRUE(std::filesystem::create_directory(directory));
  std::ofstream(directory + "earlier") << "earlier bytes";
  real_system system;
  for (const char* name : {"earlier", "none"}) {
    SCOPED_TRACE(name);
    std::string path = directory + name;
    name_hold held = system.hold_name(no_file, path);
    ASSERT_FALSE(held.error) << held.error.reason;
    opened_file made = system.create_exclusive(no_file, path + ".new", held.value.handle);
    ASSERT_FALSE(made.error) << made.error.reason;
    ASSERT_FALSE(system.write_file(made.value.handle, "new", 3));
    ASSERT_FALSE(
        system.replace_held(no_file, path + ".new", made.value.handle, held.value, path, false));
    ASSERT_NE(held.value.handle, no_file);
    auto replaced = static_cast<int>(held.value.handle);
    struct stat status;
    ASSERT_EQ(fstat(replaced, &status), 0) << std::strerror(errno);
    EXPECT_EQ(status.st_nlink, 0u);
    std::string earlier = std::string(name) == "earlier" ? "earlier bytes" : "";
    EXPECT_EQ(status.st_size, static_cast<off_t>(earlier.size()));
    EXPECT_FALSE(system.close_file(held.value.handle));
    (void)system.close_file(made.value.handle);
    std::ifstream now(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(now), {}), "new");
  }
  std::filesystem::remove_all(directory);
}

// A scratch file leaves no entry in its directory, from the start (with
// O_TMPFILE, or made and removed at once in the fallbacks' build), and
// holds what is written to it until it is closed.
TEST(PosixSystem, UnnamedFileLeavesNoEntryAndHoldsItsBytes) {
  std::string directory = std::filesystem::temp_directory_path().string() + "/unnamed-" +
                          std::to_string(getpid()) + "/";
  ASSERT_TRUE(std::filesystem::create_directory(directory));
  real_system system;
  opened_file opened = system.open_directory(directory);
  ASSERT_FALSE(opened.error) << opened.error.reason;
  for (file_id in : {no_file, opened.value.handle}) {
    opened_file made = system.create_unnamed(in, directory + "cat.fits.zoneconv-0123456789abcdef");
    ASSERT_FALSE(made.error) << made.error.reason;
    EXPECT_TRUE(std::filesystem::is_empty(directory));
    EXPECT_FALSE(system.write_file_at(made.value.handle, "sorted", 6, 4096));
    char back[6] = {};
    transfer read = system.read_file_at(made.value.handle, back, 6, 4096);
    EXPECT_EQ(read.value, 6);
    EXPECT_EQ(std::string(back, 6), "sorted");
    EXPECT_FALSE(system.close_file(made.value.handle));
  }
  (void)system.close_file(opened.value.handle);
  EXPECT_TRUE(std::filesystem::is_empty(directory));
  std::filesystem::remove_all(directory);
}

}  // namespace
