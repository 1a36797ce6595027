// The yardstick of a conversion: the system calls zoneconv makes for one
// zone and nothing else. It opens the zone file, creates, locks and empties
// the converted file, then per record reads 44 bytes in one request, puts a
// fixed 125-character line and its line end into a 128-byte buffer that is
// written whenever it fills, and asks for the zone file's size again; the
// rest of the buffer goes out at the end. What zoneconv takes beyond this
// program's time is the cost of its own work.
//
// It has two sets of calls: by default a plain read and fstat per record,
// as zoneconv made them before; with --positional the cheaper pread at the
// program's own position and lseek to the end, as zoneconv makes them now
// for a zone file on disk.
//
//   floor [--positional] <zone file> <converted file>
//
// With --batch it makes the calls of the batch conversion instead, for
// each zone file given, the Nth into FNBASE and N in three digits or more,
// JOBS zones at once on threads of their own: the zone file read in blocks
// of 4096 records; the converted file's name held by opening (or making)
// and locking it; a new file beside it, made and locked, into which a
// fixed line per record goes through a 512 KiB block, written out as the
// batch writes its blocks; the new file flushed (fdatasync), closed and
// renamed over the name; then the directory flushed, as the batch flushes
// it before each zone's line (that one flush may serve several zones
// there, so this is as often as it can be). --no-sync leaves both
// flushes out.
//
//   floor --batch JOBS [--no-sync] FNBASE <zone file>...
//
// With --table it makes the writes of a table of ROWS rows of ROW_BYTES
// (no zone is read): the table held by opening it, a new file beside it
// given its whole size at once, filled by 8 threads in 2 MiB pieces,
// flushed, renamed over the table, the directory flushed. With SCRATCH
// bytes a row it first fills an unnamed scratch file of ROWS times SCRATCH
// bytes the same way, then each thread reads its eighth of the scratch back
// and writes its eighth of the table, as the table in sky order does.
//
//   floor --table [--no-sync] ROWS ROW_BYTES SCRATCH TABLE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/columns.h"

namespace {

constexpr auto record_size = static_cast<std::size_t>(record_size_of_columns());
constexpr std::size_t block_size = 128;

// A catalogue line of ordinary width, and its line end.
constexpr char fixed_line[] =
    "   1234567  162000000 1500 100 127 -5  0 12  0  -250    30    7071    42 128  -1 254"
    "  27   -7654321     0    -1 32767 177  77\r\n";
static_assert(sizeof fixed_line - 1 == column_end(columns.size() - 1) + 2);

// A failed call ends the run; what it leaves open, the end closes.
[[noreturn]] void fail(const char* call) {
  std::perror(call);
  std::exit(1);
}

void write_all(int descriptor, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(descriptor, data, size);
    if (written < 0) fail("write");
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Opened, held against other writers and emptied as zoneconv does it.
int create_converted_file(const char* name, int zone) {
  int file = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (file < 0) fail("open");
  struct stat status;
  struct stat kept;
  if (fstat(file, &status) != 0 || fstat(zone, &kept) != 0) fail("fstat");
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(file, F_OFD_SETLK, &lock) != 0) fail("fcntl");
  if (ftruncate(file, 0) != 0) fail("ftruncate");
  return file;
}

// The size of the zone file, by fstat or by seeking its end.
uint64_t zone_size(int zone, bool positional) {
  if (positional) {
    off_t end = lseek(zone, 0, SEEK_END);
    if (end < 0) fail("lseek");
    return static_cast<uint64_t>(end);
  }
  struct stat status;
  if (fstat(zone, &status) != 0) fail("fstat");
  return static_cast<uint64_t>(status.st_size);
}

void lock_whole_file(int file) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(file, F_OFD_SETLK, &lock) != 0) fail("fcntl");
}

// The batch conversion's blocks: 4096 records read at once, lines written
// whenever the next might not fit 512 KiB.
constexpr std::size_t records_per_read = 4096;
constexpr std::size_t output_size = 1 << 19;
constexpr std::size_t widest_line = 138 + 2;

struct batch_floor {
  std::string fnbase;
  bool sync;
  std::vector<const char*> zones;
  std::atomic<std::size_t> next{0};

  void convert(std::size_t number, std::vector<char>& input, std::vector<char>& output) {
    std::string digits = std::to_string(number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    std::string name = fnbase + digits;
    std::string part = name + ".zoneconv-0000000000000000";
    int zone = open(zones[number - 1], O_RDONLY | O_CLOEXEC);
    if (zone < 0) fail("open");
    int held = open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (held < 0) held = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (held < 0) fail("open");
    lock_whole_file(held);
    int file = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0) fail("open");
    lock_whole_file(file);
    std::size_t fill = 0;
    std::size_t carried = 0;
    for (;;) {
      ssize_t got = read(zone, input.data() + carried, input.size() - carried);
      if (got < 0) fail("read");
      if (got == 0) break;
      std::size_t filled = carried + static_cast<std::size_t>(got);
      for (std::size_t records = filled / record_size; records > 0; --records) {
        if (fill + widest_line > output_size) {
          write_all(file, output.data(), fill);
          fill = 0;
        }
        std::memcpy(output.data() + fill, fixed_line, sizeof fixed_line - 1);
        fill += sizeof fixed_line - 1;
      }
      carried = filled % record_size;
    }
    if (fill > 0) write_all(file, output.data(), fill);
    if (sync && fdatasync(file) != 0) fail("fdatasync");
    if (close(file) != 0) fail("close");
    if (rename(part.c_str(), name.c_str()) != 0) fail("rename");
    if (close(held) != 0 || close(zone) != 0) fail("close");
    if (!sync) return;
    std::string directory = fnbase.substr(0, fnbase.rfind('/') + 1);
    int flushed = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (flushed < 0 || fsync(flushed) != 0 || close(flushed) != 0) fail("fsync");
  }

  void run(int jobs) {
    std::vector<std::thread> converters;
    converters.reserve(static_cast<std::size_t>(jobs));
    for (int job = 0; job < jobs; ++job) {
      converters.emplace_back([this] {
        std::vector<char> input(record_size * records_per_read);
        std::vector<char> output(output_size);
        for (std::size_t taken = next++; taken < zones.size(); taken = next++) {
          convert(taken + 1, input, output);
        }
      });
    }
    for (std::thread& converter : converters) converter.join();
  }
};

int run_batch(int argc, char** argv) {
  long jobs = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;
  int first = 3;
  bool sync = !(argc > first && std::strcmp(argv[first], "--no-sync") == 0);
  if (!sync) ++first;
  if (jobs < 1 || jobs > 1024 || argc < first + 2) {
    constexpr char usage[] = "usage: floor --batch JOBS [--no-sync] FNBASE <zone file>...\n";
    (void)!write(2, usage, sizeof usage - 1);
    return 2;
  }
  batch_floor batch{argv[first], sync, {argv + first + 1, argv + argc}};
  batch.run(static_cast<int>(jobs));
  return 0;
}

struct table_floor {
  static constexpr int threads = 8;
  static constexpr std::size_t piece = std::size_t{2} << 20;
  std::size_t rows;
  std::size_t row_bytes;
  std::size_t scratch_bytes;
  bool sync;

  // Fills `size` bytes of `file` from 8 threads, each taking the next piece.
  static void fill(int file, std::size_t size) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> writers;
    writers.reserve(threads);
    for (int thread = 0; thread < threads; ++thread) {
      writers.emplace_back([&] {
        std::vector<char> data(piece, 'x');
        for (std::size_t at = next.fetch_add(piece); at < size; at = next.fetch_add(piece)) {
          std::size_t part = std::min(piece, size - at);
          if (pwrite(file, data.data(), part, static_cast<off_t>(at)) !=
              static_cast<ssize_t>(part)) {
            fail("pwrite");
          }
        }
      });
    }
    for (std::thread& writer : writers) writer.join();
  }

  // Each thread reads its eighth of the scratch and writes its eighth of the table.
  static void copy_eighths(int scratch, std::size_t scratch_size, int table,
                           std::size_t table_size) {
    std::vector<std::thread> copiers;
    copiers.reserve(threads);
    for (int thread = 0; thread < threads; ++thread) {
      copiers.emplace_back([=] {
        std::vector<char> data(std::size_t{1} << 20);
        // This thread's eighth of size bytes of file, a piece at a time
        // through data, by transfer (pread or pwrite).
        auto move_eighth = [&data, thread](int file, std::size_t size, auto transfer,
                                           const char* what) {
          std::size_t end = size * static_cast<std::size_t>(thread + 1) / threads;
          for (std::size_t at = size * static_cast<std::size_t>(thread) / threads; at < end;
               at += data.size()) {
            std::size_t part = std::min(data.size(), end - at);
            if (transfer(file, data.data(), part, static_cast<off_t>(at)) !=
                static_cast<ssize_t>(part)) {
              fail(what);
            }
          }
        };
        move_eighth(scratch, scratch_size, pread, "pread");
        move_eighth(table, table_size, pwrite, "pwrite");
      });
    }
    for (std::thread& copier : copiers) copier.join();
  }

  void run(const std::string& name) const {
    std::string directory = name.substr(0, name.rfind('/') + 1);
    if (directory.empty()) directory = ".";
    std::string part = name + ".zoneconv-0000000000000000";
    int held = open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    int table = open(part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (table < 0) fail("open");
    std::size_t table_size = rows * row_bytes;
    if (fallocate(table, 0, 0, static_cast<off_t>(table_size)) != 0) fail("fallocate");
    if (scratch_bytes == 0) {
      fill(table, table_size);
    } else {
      int scratch = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      if (scratch < 0) fail("open");
      fill(scratch, rows * scratch_bytes);
      copy_eighths(scratch, rows * scratch_bytes, table, table_size);
      if (close(scratch) != 0) fail("close");
    }
    if (sync && fdatasync(table) != 0) fail("fdatasync");
    if (close(table) != 0) fail("close");
    if (rename(part.c_str(), name.c_str()) != 0) fail("rename");
    if (sync) {
      int flushed = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
      if (flushed < 0 || fsync(flushed) != 0 || close(flushed) != 0) fail("fsync");
    }
    if (held >= 0 && close(held) != 0) fail("close");
  }
};

int run_table(int argc, char** argv) {
  int first = 2;
  bool sync = !(argc > first && std::strcmp(argv[first], "--no-sync") == 0);
  if (!sync) ++first;
  if (argc != first + 4) {
    constexpr char usage[] = "usage: floor --table [--no-sync] ROWS ROW_BYTES SCRATCH TABLE\n";
    (void)!write(2, usage, sizeof usage - 1);
    return 2;
  }
  auto number = [](const char* text) {
    return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
  };
  table_floor floor{number(argv[first]), number(argv[first + 1]), number(argv[first + 2]), sync};
  floor.run(argv[first + 3]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--batch") == 0) return run_batch(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--table") == 0) return run_table(argc, argv);
  bool positional = argc == 4 && std::strcmp(argv[1], "--positional") == 0;
  if (positional) ++argv;
  if (argc != (positional ? 4 : 3)) {
    constexpr char usage[] = "usage: floor [--positional] <zone file> <converted file>\n";
    (void)!write(2, usage, sizeof usage - 1);
    return 2;
  }
  int zone = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (zone < 0) fail("open");
  struct stat status;
  if (fstat(zone, &status) != 0) fail("fstat");
  int converted = create_converted_file(argv[2], zone);

  char block[block_size];
  std::size_t fill = 0;
  uint64_t position = 0;
  for (bool at_end = false; !at_end;) {
    unsigned char record[record_size];
    ssize_t got = positional ? pread(zone, record, record_size, static_cast<off_t>(position))
                             : read(zone, record, record_size);
    if (got != static_cast<ssize_t>(record_size)) fail("read");
    position += record_size;
    for (std::size_t taken = 0; taken < sizeof fixed_line - 1;) {
      std::size_t part = std::min(sizeof fixed_line - 1 - taken, block_size - fill);
      std::memcpy(block + fill, fixed_line + taken, part);
      fill += part;
      taken += part;
      if (fill == block_size) {
        write_all(converted, block, fill);
        fill = 0;
      }
    }
    at_end = position / record_size >= zone_size(zone, positional) / record_size;
  }
  if (fill > 0) write_all(converted, block, fill);
  if (close(converted) != 0 || close(zone) != 0) fail("close");
  return 0;
}
