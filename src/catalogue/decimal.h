// Plain decimal text of a magnitude, with no allocation, locale or printf:
// its count of digits, and the digits themselves two at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// 1 to 10, with no loop: the bit width gives the count or one less.
inline int decimal_digits(uint32_t magnitude) {
  static constexpr uint32_t at_least[10] = {0,      10,      100,      1000,      10000,
                                            100000, 1000000, 10000000, 100000000, 1000000000};
  int guess = static_cast<int>((std::bit_width(magnitude | 1u) * 1233) >> 12);
  return guess + (magnitude >= at_least[guess] ? 1 : 0);
}

inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the digits of magnitude so that the last is just before end.
inline void put_digits_before(char* end, uint32_t magnitude) {
  char* p = end;
  while (magnitude >= 100) {
    p -= 2;
    std::memcpy(p, digit_pairs + 2 * std::size_t{magnitude % 100}, 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    p -= 2;
    std::memcpy(p, digit_pairs + 2 * std::size_t{magnitude}, 2);
  } else {
    *--p = static_cast<char>('0' + magnitude);
  }
}
