// The magnitude of a printed value, for every 32-bit value: -2^31 has
// 2^31. Without a branch, as the signs of the data come in no order the
// processor could foresee.
#pragma once

#include <cstdint>

constexpr uint32_t magnitude_of(int32_t value) {
  uint32_t sign = 0u - static_cast<uint32_t>(value < 0);  // all ones when negative
  return (static_cast<uint32_t>(value) ^ sign) - sign;
}
