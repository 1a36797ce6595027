// Synthetic star records made from a seed: the same records for the same
// seed on every machine. Catalogue-like records hold plausible values, each
// fitting its column; full-range records are any 44 bytes; edge records put
// the correction's hardest declinations beside fields at their extremes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "catalogue/columns.h"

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

inline void put_field(unsigned char* record, int field, int64_t value) {
  const column& c = columns[static_cast<std::size_t>(field - 1)];
  put_little_endian(record, c.offset, value, c.size);
}

inline void make_record(random_source& random, int64_t number, unsigned char* record) {
  put_field(record, 1, number);                                 // star number
  put_field(record, 2, random.between(-324000000, 324000000));  // declination, mas
  put_field(record, 3, random.between(-2000, 2000));
  for (const column& c : columns) {
    if (c.kind == field_kind::offset_byte) put_field(record, c.field, random.between(-128, 127));
  }
  for (const column& c : columns) {
    if (c.kind == field_kind::signed_byte) put_field(record, c.field, random.between(-99, 99));
  }
  put_field(record, 10, random.between(-30000, 30000));
  put_field(record, 11, random.between(-30000, 30000));
  put_field(record, 12, random.between(-5000000, 5000000));  // along right ascension
  put_field(record, 13, random.between(-99999, 999999));
  put_field(record, 18, random.between(0, 1296000000));
  for (int field : {19, 20, 21}) put_field(record, field, random.between(-32768, 32767));
}

// Any 44 bytes.
inline void make_full_range_record(random_source& random, unsigned char* record) {
  static_assert(record_size_of_columns() == 44, "five words of random bytes, then half of one");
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

// The edge records in turn, their other fields all at their lowest, then
// all at their highest, then any bytes.
inline void make_edge_record(random_source& random, int64_t number, unsigned char* record) {
  const auto edges = static_cast<int64_t>(std::size(correction_edges));
  const correction_edge& edge = correction_edges[number % edges];
  int64_t round = number / edges % 3;
  if (round == 2) {
    make_full_range_record(random, record);
  } else {
    for (const column& c : columns) {
      int64_t half = int64_t{1} << (8 * c.size - 1);
      put_little_endian(record, c.offset, round == 0 ? -half : half - 1, c.size);
    }
  }
  put_field(record, declination_field, edge.declination);
  put_field(record, right_ascension_field, edge.right_ascension);
}
