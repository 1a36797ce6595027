// The x87 instructions behind the correction. The build refuses any target
// that is not x86, where they would not exist.
#include "catalogue/x87.h"

#include <cfenv>
#include <cstdint>

#if !defined(__x86_64__) && !defined(__i386__)
#error "the correction needs the x87 unit of an x86 processor"
#endif

namespace {

constexpr uint16_t precision_bits = 0x0300;  // 11: 64-bit significand
constexpr uint16_t rounding_bits = 0x0C00;   // 00: round to nearest

uint16_t control_word() {
  uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

}  // namespace

void set_extended_precision_mode() {
  std::fesetround(FE_TONEAREST);
  uint16_t word = control_word();
  word = static_cast<uint16_t>((word | precision_bits) & ~rounding_bits);
  asm volatile("fldcw %0" : : "m"(word));
}

bool in_extended_precision_mode() {
  uint16_t word = control_word();
  return (word & precision_bits) == precision_bits && (word & rounding_bits) == 0 &&
         std::fegetround() == FE_TONEAREST;
}
