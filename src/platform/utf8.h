// A code point written as UTF-8, for the character sets that are UTF-8.
#pragma once

#include <string>

inline std::string utf8_of(char32_t letter) {
  auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (letter < 0x80) return {byte(letter)};
  if (letter < 0x800) return {byte(0xC0 | letter >> 6), byte(0x80 | (letter & 0x3F))};
  if (letter < 0x10000) {
    return {byte(0xE0 | letter >> 12), byte(0x80 | (letter >> 6 & 0x3F)),
            byte(0x80 | (letter & 0x3F))};
  }
  return {byte(0xF0 | letter >> 18), byte(0x80 | (letter >> 12 & 0x3F)),
          byte(0x80 | (letter >> 6 & 0x3F)), byte(0x80 | (letter & 0x3F))};
}
