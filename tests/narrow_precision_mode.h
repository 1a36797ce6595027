// The mode a thread of a 32-bit Windows process starts in, with rounding
// downward besides: x87 significands of 53 bits, and both the x87 unit and
// the C rounding mode rounding toward minus infinity. In it the hard cases
// of the correction come out wrong, so the tests start threads in it to
// show that the program sets its own mode.
#pragma once

#include <cfenv>
#include <cstdint>

inline void enter_narrow_precision_mode() {
  std::fesetround(FE_DOWNWARD);
  uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word));
  // Precision control 10 (53 bits), rounding control 01 (downward).
  word = static_cast<uint16_t>((word & ~0x0F00) | 0x0200 | 0x0400);
  asm volatile("fldcw %0" : : "m"(word));
}
