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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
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
