// Writes a synthetic zone file: count star records of plausible values,
// the same for the same count and seed on every machine.
//
//   make_zone COUNT FILE [SEED]
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// splitmix64: small, and the same everywhere.
struct random_source {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // A whole number from low to high, both included.
  int64_t between(int64_t low, int64_t high) {
    return low + static_cast<int64_t>(next() % static_cast<uint64_t>(high - low + 1));
  }
};

void put(unsigned char* record, int offset, int64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) record[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

void make_record(random_source& random, int64_t number, unsigned char* record) {
  put(record, 0, number, 4);                                 // star number
  put(record, 4, random.between(-324000000, 324000000), 4);  // declination, mas
  put(record, 8, random.between(-2000, 2000), 2);
  for (int offset : {10, 11, 13, 28, 29, 30, 31, 42, 43}) {
    put(record, offset, random.between(-128, 127), 1);  // offset bytes
  }
  for (int offset : {12, 14, 15}) put(record, offset, random.between(-99, 99), 1);
  put(record, 16, random.between(-30000, 30000), 2);
  put(record, 18, random.between(-30000, 30000), 2);
  put(record, 20, random.between(-5000000, 5000000), 4);  // along right ascension
  put(record, 24, random.between(-99999, 999999), 4);
  put(record, 32, random.between(0, 1296000000), 4);
  for (int offset : {36, 38, 40}) put(record, offset, random.between(-32768, 32767), 2);
}

}  // namespace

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
