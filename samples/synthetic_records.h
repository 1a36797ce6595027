// Synthetic star records of plausible values, made from a seed: the same
// records for the same seed on every machine. Every value fits its column.
#pragma once

#include <cstdint>
#include <initializer_list>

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

inline void put_little_endian(unsigned char* record, int offset, int64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) record[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

inline void make_record(random_source& random, int64_t number, unsigned char* record) {
  put_little_endian(record, 0, number, 4);                                 // star number
  put_little_endian(record, 4, random.between(-324000000, 324000000), 4);  // declination, mas
  put_little_endian(record, 8, random.between(-2000, 2000), 2);
  for (int offset : {10, 11, 13, 28, 29, 30, 31, 42, 43}) {
    put_little_endian(record, offset, random.between(-128, 127), 1);  // offset bytes
  }
  for (int offset : {12, 14, 15}) put_little_endian(record, offset, random.between(-99, 99), 1);
  put_little_endian(record, 16, random.between(-30000, 30000), 2);
  put_little_endian(record, 18, random.between(-30000, 30000), 2);
  put_little_endian(record, 20, random.between(-5000000, 5000000), 4);  // along right ascension
  put_little_endian(record, 24, random.between(-99999, 999999), 4);
  put_little_endian(record, 32, random.between(0, 1296000000), 4);
  for (int offset : {36, 38, 40})
    put_little_endian(record, offset, random.between(-32768, 32767), 2);
}
