// For tests of the catalogue line: the line printf gives, of a record or
// straight from its bytes, the CSV line it gives, and records whose values
// are the widest that fit their columns or are cut to fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "catalogue/catalogue_line.h"
#include "catalogue/columns.h"
#include "catalogue/correction.h"
#include "catalogue/star_record.h"
#include "catalogue/star_record_testing.h"

// Each column "%*d" at its width, an offset byte 127 above its stored value.
inline std::string printf_line(const star_record& r) {
  std::string line;
  for (const column& c : columns) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "%*d", c.width,
                        printed_value(r, static_cast<std::size_t>(c.field - 1)));
    line += text;
  }
  return line;
}

// The CSV line: each printed value by printf, with a comma between.
inline std::string printf_csv(const star_record& r) {
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "%s%d", i == 0 ? "" : ",", printed_value(r, i));
    line += text;
  }
  return line;
}

// The printed value of the column with the most characters that still fit
// it: the lowest the field can give, or the lowest of the column's width.
constexpr int32_t widest_fitting_value(const column& c) {
  if (fits_width(c.lowest, c.width)) return c.lowest;
  int64_t lowest = 1;
  for (int k = 1; k < c.width; ++k) lowest *= 10;
  return static_cast<int32_t>(1 - lowest);
}

// Every value the widest that fits its column, as stored (field 12 as
// the correction would leave it).
inline star_record widest_fitting_record() {
  star_record widest{};
  for (const column& c : columns) {
    int32_t printed = widest_fitting_value(c);
    int32_t stored = c.kind == field_kind::offset_byte ? printed - offset_byte_base : printed;
    set_stored_value(widest, static_cast<std::size_t>(c.field - 1), stored);
  }
  return widest;
}

// Every value the one with the most characters the field can give, so
// that the line is the longest there is and takes the general way.
inline star_record widest_record() {
  star_record widest{};
  for (const column& c : columns) {
    int32_t printed = widest_value(c);
    int32_t stored = c.kind == field_kind::offset_byte ? printed - offset_byte_base : printed;
    set_stored_value(widest, static_cast<std::size_t>(c.field - 1), stored);
  }
  return widest;
}

// A little-endian two's-complement integer of 1, 2 or 4 bytes.
inline int64_t little_endian(const unsigned char* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  uint32_t sign = 1u << (8 * count - 1);
  return static_cast<int64_t>(value ^ sign) - static_cast<int64_t>(sign);
}

// The line of a record's bytes, decoded by the table's offsets and sizes
// rather than through star_record, each column by printf, with the
// corrected value in column 12.
inline std::string reference_line(const unsigned char* bytes, int32_t corrected) {
  std::string line;
  for (const column& c : columns) {
    long long value = little_endian(bytes + c.offset, c.size);
    if (c.kind == field_kind::offset_byte) value += offset_byte_base;
    if (c.field == right_ascension_field) value = corrected;
    char text[32];
    (void)std::snprintf(text, sizeof text, "%*lld", c.width, value);
    line += text;
  }
  return line;
}

// Cuts every field whose column some values overflow to a remainder that
// fits it (below 10 to the power of one less than the width, either way),
// so that the record's line takes the way of fitting values. Field 12 is
// cut as stored: its correction never makes it wider.
inline void cut_to_fit(unsigned char* bytes) {
  for (const column& c : columns) {
    if (always_fits(c)) continue;
    int64_t modulus = 1;
    for (int k = 1; k < c.width; ++k) modulus *= 10;
    auto value = static_cast<int32_t>(little_endian(bytes + c.offset, c.size) % modulus);
    for (int i = 0; i < c.size; ++i)
      bytes[c.offset + i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

// What is wrong with the program's line of the record in bytes, corrected:
// it must hold only digits, "-" and blanks, be 125 to 138 characters long
// (125 when every value fits, must_fit), and be the reference's line.
// Empty when it is right.
inline std::string line_fault(const unsigned char (&bytes)[star_record_size], bool must_fit) {
  star_record record = decode_star_record(bytes);
  correct_star_record(record);
  std::string line(format_catalogue_line(record).view());
  std::string expected = reference_line(bytes, record.f12);
  if (line.size() < catalogue_line_width || line.size() > max_catalogue_line_width ||
      (must_fit && line.size() != catalogue_line_width)) {
    return "a line of " + std::to_string(line.size()) + " characters: '" + line + "'";
  }
  if (line.find_first_not_of("0123456789- ") != std::string::npos) {
    return "a character that is no digit, minus or blank: '" + line + "'";
  }
  if (line != expected) return "'" + line + "' where printf gives '" + expected + "'";
  return {};
}
