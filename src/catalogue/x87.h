// The x87 instructions the correction relies on: the extended-precision
// cosine, the rounding to an integer, and the control word that sets
// precision and rounding. The first two are inline, as they run for every
// record.
#pragma once

#include <cstdint>

// The cosine of a double angle, with a 64-bit significand (FCOS).
inline long double x87_cosine(double angle) {
  long double result = angle;
  asm("fcos" : "+t"(result));
  return result;
}

// x rounded to a 64-bit integer in the current rounding mode (FISTP), as
// llrintl does; x must lie within the 64-bit range.
inline int64_t x87_round_to_integer(long double x) {
  int64_t rounded;
  asm("fistpll %0" : "=m"(rounded) : "t"(x) : "st");
  return rounded;
}

// Sets the x87 unit to 64-bit significands and round-to-nearest, and the
// C rounding mode to nearest.
void set_extended_precision_mode();

// True when the x87 unit computes with 64-bit significands and rounds to
// nearest, and the C rounding mode is nearest.
bool in_extended_precision_mode();
