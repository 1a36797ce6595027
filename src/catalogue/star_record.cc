// Decoding a star record: the fields lie in the record exactly as they lie
// in the struct, little-endian, so on a little-endian machine one copy does it.
#include "catalogue/star_record.h"

#include <bit>
#include <cstddef>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "zone files are little-endian; this build copies them as they are");
static_assert(sizeof(star_record) == star_record_size);
static_assert(offsetof(star_record, f2) == 4 && offsetof(star_record, f3) == 8);
static_assert(offsetof(star_record, f4) == 10 && offsetof(star_record, f10) == 16);
static_assert(offsetof(star_record, f12) == 20 && offsetof(star_record, f13) == 24);
static_assert(offsetof(star_record, f14) == 28 && offsetof(star_record, f18) == 32);
static_assert(offsetof(star_record, f19) == 36 && offsetof(star_record, f22) == 42);
static_assert(offsetof(star_record, f23) == 43);

star_record decode_star_record(const unsigned char (&bytes)[star_record_size]) {
  star_record record;
  std::memcpy(&record, bytes, sizeof record);
  return record;
}
