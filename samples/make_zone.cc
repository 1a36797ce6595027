// Writes a synthetic zone file: count star records of plausible values,
// the same for the same count and seed on every machine.
//
//   make_zone COUNT FILE [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "synthetic_records.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    (void)std::fputs("usage: make_zone COUNT FILE [SEED]\n", stderr);
    return 2;
  }
  int64_t count = std::strtoll(argv[1], nullptr, 10);
  random_source random{argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1};
  // Binary: no line-end translation may touch the records.
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) return 1;
  static unsigned char block[44 * 1024];
  std::size_t filled = 0;
  for (int64_t number = 1; number <= count; ++number) {
    make_record(random, number, block + filled);
    filled += 44;
    if (filled == sizeof block || number == count) {
      if (std::fwrite(block, 1, filled, file) != filled) return 1;
      filled = 0;
    }
  }
  return std::fclose(file) == 0 ? 0 : 1;
}
