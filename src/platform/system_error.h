// A failed request to the operating system, as a value: the Windows system
// error code the failure report knows it by (2 file not found, 3 path not
// found, 5 access denied, 32 file in use, ...) and the system's own words
// for it, taken where the request failed: strerror of its errno on POSIX,
// FormatMessageA of the code on Windows. Code 0 is no failure, and has no
// words, so that a request that succeeds makes and allocates nothing.
#pragma once

#include <cstdint>
#include <string>

struct [[nodiscard]] system_error {
  int32_t code = 0;
  std::string reason;

  explicit operator bool() const { return code != 0; }
};
