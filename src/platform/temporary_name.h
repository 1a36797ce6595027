// The suffix of a file written under a name of its own until it is
// complete: a number drawn once per run and a count, so that no other run
// or thread picks the same name at the same time.
#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <string>

inline std::string temporary_suffix() {
  static const uint64_t run = (uint64_t{std::random_device{}()} << 32) | std::random_device{}();
  static std::atomic<uint64_t> count{0};
  uint64_t number = run + count.fetch_add(1);
  std::string suffix = ".zoneconv-";
  for (int shift = 60; shift >= 0; shift -= 4)
    suffix += "0123456789abcdef"[(number >> shift) & 0xF];
  return suffix;
}
