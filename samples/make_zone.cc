// Writes a synthetic zone file: count star records of plausible values,
// the same for the same count and seed on every machine.
//
//   make_zone COUNT FILE [SEED]
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "synthetic_records.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    const char usage[] = "usage: make_zone COUNT FILE [SEED]\n";
    (void)!write(2, usage, sizeof usage - 1);
    return 2;
  }
  int64_t count = std::strtoll(argv[1], nullptr, 10);
  random_source random{argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1};
  int file = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0) return 1;
  static unsigned char block[44 * 1024];
  std::size_t filled = 0;
  for (int64_t number = 1; number <= count; ++number) {
    make_record(random, number, block + filled);
    filled += 44;
    if (filled == sizeof block || number == count) {
      if (write(file, block, filled) != static_cast<ssize_t>(filled)) return 1;
      filled = 0;
    }
  }
  return close(file) == 0 ? 0 : 1;
}
