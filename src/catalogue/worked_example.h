// For tests: one star record as a zone file holds it, and its catalogue
// line (field 2 is 45 degrees, which turns the 10000 of field 12 into 7071).
#pragma once

#include <string>

#include "catalogue/star_record.h"

inline constexpr unsigned char worked_example_record[star_record_size] = {
    0x87, 0xD6, 0x12, 0x00, 0x80, 0xEC, 0xA7, 0x09, 0xDC, 0x05, 0xE5, 0x00, 0xFB, 0x81, 0x0C,
    0x00, 0x06, 0xFF, 0x1E, 0x00, 0x10, 0x27, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x01, 0x80,
    0x7F, 0x9C, 0x4F, 0x34, 0x8B, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x32, 0xCE};

inline constexpr const char* worked_example_line =
    "   1234567  162000000 1500 100 127 -5  0 12  0  -250    30    7071    42 128  -1 254"
    "  27   -7654321     0    -1 32767 177  77";

// The record repeated count times, as zone file bytes.
inline std::string worked_example_zone(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes.append(reinterpret_cast<const char*>(worked_example_record), star_record_size);
  }
  return bytes;
}

// Its line with the line end, repeated count times.
inline std::string worked_example_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(worked_example_line) + "\r\n";
  return text;
}
