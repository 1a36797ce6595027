// Any 44 bytes as a star record: its catalogue line must hold only digits,
// "-" and blanks, be 125 to 138 characters long, and print every field as
// an independent decoding and printf give it, with the corrected field 12.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/catalogue_line.h"
#include "catalogue/correction.h"
#include "catalogue/star_record.h"
#include "catalogue/x87.h"

namespace {

struct column {
  int bytes;
  bool offset;  // printed as the stored signed byte plus 127
  int width;
};

const column columns[23] = {
    {4, false, 10}, {4, false, 11}, {2, false, 5}, {1, true, 4},  {1, true, 4},  {1, false, 3},
    {1, true, 3},   {1, false, 3},  {1, false, 3}, {2, false, 6}, {2, false, 6}, {4, false, 8},
    {4, false, 6},  {1, true, 4},   {1, true, 4},  {1, true, 4},  {1, true, 4},  {4, false, 11},
    {2, false, 6},  {2, false, 6},  {2, false, 6}, {1, true, 4},  {1, true, 4}};

// A little-endian two's-complement integer of 1, 2 or 4 bytes.
long long little_endian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  uint32_t sign = 1u << (8 * count - 1);
  return static_cast<long long>(value ^ sign) - static_cast<long long>(sign);
}

std::string reference_line(const uint8_t* bytes, int32_t corrected) {
  std::string line;
  for (int field = 0; field < 23; ++field) {
    const column& c = columns[field];
    long long value =
        field == 11 ? corrected : little_endian(bytes, c.bytes) + (c.offset ? 127 : 0);
    bytes += c.bytes;
    char text[32];
    (void)std::snprintf(text, sizeof text, "%*lld", c.width, value);
    line += text;
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  set_extended_precision_mode();
  return 0;
}

namespace {

// Checks the line of one record against the reference; returns its length.
std::size_t check_line(const unsigned char (&bytes)[star_record_size]) {
  star_record record = decode_star_record(bytes);
  correct_star_record(record);
  catalogue_line line = format_catalogue_line(record);
  std::string text(line.view());
  if (text.size() < catalogue_line_width || text.size() > max_catalogue_line_width) std::abort();
  if (text.find_first_not_of("0123456789- ") != std::string::npos) std::abort();
  if (text != reference_line(bytes, record.f12)) std::abort();
  return text.size();
}

// Cuts a little-endian field down to a remainder that fits its column.
void fit(unsigned char* field, int bytes, int32_t modulus) {
  int32_t value = static_cast<int32_t>(little_endian(field, bytes) % modulus);
  for (int i = 0; i < bytes; ++i) field[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

// Each input is checked as it is, where wide values take the general way,
// and once more with the narrower columns' values cut to fit, so that the
// line takes the way of fitting values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < star_record_size) return 0;
  unsigned char bytes[star_record_size];
  std::memcpy(bytes, data, sizeof bytes);
  check_line(bytes);
  fit(bytes + 0, 4, 1000000000);                        // field 1
  fit(bytes + 8, 2, 10000);                             // field 3
  for (int at : {12, 14, 15}) fit(bytes + at, 1, 100);  // fields 6, 8 and 9
  fit(bytes + 20, 4, 10000000);                         // field 12, before its correction
  fit(bytes + 24, 4, 100000);                           // field 13
  if (check_line(bytes) != catalogue_line_width) std::abort();
  return 0;
}
