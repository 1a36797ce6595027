// The texts of the byte columns' values, -128 to 254, each right-aligned
// in four characters, made when compiled.
#pragma once

#include <cstdint>
#include <cstring>

struct byte_text_table {
  // One spare entry: a copy of four characters that starts one into an
  // entry, for a 3-wide column, reads the first byte of the next.
  char text[254 + 128 + 2][4];
};

constexpr byte_text_table make_byte_text_table() {
  byte_text_table table{};
  for (int value = -128; value <= 254; ++value) {
    char* text = table.text[value + 128];
    int magnitude = value < 0 ? -value : value;
    int place = 3;
    do {
      text[place--] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) text[place--] = '-';
    while (place >= 0) text[place--] = ' ';
  }
  return table;
}

inline constexpr byte_text_table byte_texts = make_byte_text_table();

// The text of value, right-aligned in the 4 bytes before end.
inline void put_byte_text(char* end, int value) {
  std::memcpy(end - 4, byte_texts.text[value + 128], 4);
}
