// The texts of the byte columns' values, each right-aligned in four
// characters and found by the stored byte itself, made when compiled: an
// offset byte's text is that of its stored value plus 127, a signed
// byte's that of its value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "catalogue/columns.h"
#include "catalogue/star_record.h"

struct byte_text {
  char characters[4];
};

struct byte_text_table {
  byte_text offset_byte[256];
  byte_text signed_byte[256];
  // A copy of four characters that starts one into the last entry, for a
  // 3-wide column, reads one byte beyond it.
  char spare[4];
};

constexpr void put_right_aligned(byte_text& column, int value) {
  char* text = column.characters;
  int magnitude = value < 0 ? -value : value;
  int place = 3;
  do {
    text[place--] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) text[place--] = '-';
  while (place >= 0) text[place--] = ' ';
}

constexpr byte_text_table make_byte_text_table() {
  byte_text_table table{};
  for (int stored = -128; stored <= 127; ++stored) {
    auto byte = static_cast<uint8_t>(stored);
    put_right_aligned(table.offset_byte[byte], stored + offset_byte_base);
    put_right_aligned(table.signed_byte[byte], stored);
  }
  return table;
}

inline constexpr byte_text_table byte_texts = make_byte_text_table();

inline const byte_text& offset_byte_text(int8_t stored) {
  return byte_texts.offset_byte[static_cast<uint8_t>(stored)];
}

inline const byte_text& signed_byte_text(int8_t value) {
  return byte_texts.signed_byte[static_cast<uint8_t>(value)];
}

// The text of byte column i of r.
template <std::size_t i>
const byte_text& byte_text_of(const star_record& r) {
  static_assert(is_byte(columns[i].kind));
  if constexpr (columns[i].kind == field_kind::offset_byte) {
    return offset_byte_text(stored_value<i>(r));
  } else {
    return signed_byte_text(stored_value<i>(r));
  }
}

// A byte column's text, right-aligned in the 4 bytes before end.
inline void put_byte_text(char* end, const byte_text& text) {
  std::memcpy(end - 4, text.characters, 4);
}
