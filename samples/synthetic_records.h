// Synthetic star records made from a seed: the same records for the same
// seed on every machine. Catalogue-like records hold plausible values, each
// fitting its column; full-range records are any 44 bytes; edge records put
// the correction's hardest declinations beside fields at their extremes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>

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

// Any 44 bytes.
inline void make_full_range_record(random_source& random, unsigned char* record) {
  for (int offset = 0; offset < 40; offset += 8) {
    put_little_endian(record, offset, static_cast<int64_t>(random.next()), 8);
  }
  put_little_endian(record, 40, static_cast<int64_t>(random.next() >> 32), 4);
}

// Declination and right-ascension fields whose corrected values need the
// whole extended precision, or lie at the ends of the range.
struct correction_edge {
  int32_t declination;
  int32_t right_ascension;
};

// clang-format off
inline constexpr correction_edge correction_edges[] = {
    {0, 10000},             {0, INT32_MAX},          {0, INT32_MIN},
    {162000000, 10000},     {162000000, -10000},     {162000000, 1516921475},
    {216000000, 5},         {216000000, 7},          {216000000, -5},
    {324000000, INT32_MAX}, {-324000000, INT32_MIN}, {648000000, INT32_MAX},
    {648000000, INT32_MIN}, {INT32_MAX, 10000},      {INT32_MIN, 10000}};
// clang-format on

// Each field of the record: its offset and its size in bytes.
inline constexpr int record_fields[][2] = {{0, 4},  {4, 4},  {8, 2},  {10, 1}, {11, 1}, {12, 1},
                                           {13, 1}, {14, 1}, {15, 1}, {16, 2}, {18, 2}, {20, 4},
                                           {24, 4}, {28, 1}, {29, 1}, {30, 1}, {31, 1}, {32, 4},
                                           {36, 2}, {38, 2}, {40, 2}, {42, 1}, {43, 1}};

// The edge records in turn, their other fields all at their lowest, then
// all at their highest, then any bytes.
inline void make_edge_record(random_source& random, int64_t number, unsigned char* record) {
  const auto edges = static_cast<int64_t>(std::size(correction_edges));
  const correction_edge& edge = correction_edges[number % edges];
  int64_t round = number / edges % 3;
  if (round == 2) {
    make_full_range_record(random, record);
  } else {
    for (const auto& field : record_fields) {
      int64_t half = int64_t{1} << (8 * field[1] - 1);
      put_little_endian(record, field[0], round == 0 ? -half : half - 1, field[1]);
    }
  }
  put_little_endian(record, 4, edge.declination, 4);
  put_little_endian(record, 20, edge.right_ascension, 4);
}
