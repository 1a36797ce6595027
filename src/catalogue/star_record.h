// The 44-byte star record of a zone file, and its decoding.
//
// Fields are numbered 1 to 23 in record order; column n of the catalogue
// line prints field n. An offset byte holds its stored signed number here:
// the 127 it stands above is added only when the line is formatted.
#pragma once

#include <cstdint>

constexpr int star_record_size = 44;

// What an offset byte stands above its stored value.
constexpr int offset_byte_base = 127;

struct star_record {
  int32_t f1;
  int32_t f2;  // declination in milliarcseconds
  int16_t f3;
  int8_t f4;  // offset byte
  int8_t f5;  // offset byte
  int8_t f6;
  int8_t f7;  // offset byte
  int8_t f8;
  int8_t f9;
  int16_t f10;
  int16_t f11;
  int32_t f12;  // right-ascension field; the corrected value once corrected
  int32_t f13;
  int8_t f14;  // offset byte
  int8_t f15;  // offset byte
  int8_t f16;  // offset byte
  int8_t f17;  // offset byte
  int32_t f18;
  int16_t f19;
  int16_t f20;
  int16_t f21;
  int8_t f22;  // offset byte
  int8_t f23;  // offset byte
};

// Every byte pattern is a star record.
star_record decode_star_record(const unsigned char (&bytes)[star_record_size]);
