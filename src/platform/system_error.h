// A failed request to the operating system, as a value: what kind of
// failure it was, the one vocabulary the policy above the platform
// branches on; the Windows system error code the dialogue's failure report
// knows it by (2 file not found, 3 path not found, 5 access denied, 32
// file in use, ...; windows_error_codes.h); and the system's own words for
// it, taken where the request failed: strerror of its errno on POSIX,
// FormatMessageA of the code on Windows. Code 0 is no failure, and has no
// words, so that a request that succeeds makes and allocates nothing.
#pragma once

#include <cstdint>
#include <string>

// The failures the program tells apart, the same on every system; each
// platform sets it where the request fails (POSIX from errno, Windows from
// its code). Every other failure is other.
enum class error_kind : uint8_t {
  none,
  file_not_found,       // the last component of the name is missing
  path_not_found,       // a directory on the path is missing, or the name is refused
  access_denied,        // the permissions, a read-only file system, a directory
  in_use,               // another writer holds the file (its lock, its sharing)
  exists,               // a new name that is already there
  disk_full,            // no space left, or a quota or file-size limit met
  too_many_open_files,  // for the process or the system
  broken_pipe,          // reading a pipe whose writing end has closed
  pipe_closing,         // writing a pipe whose reader has gone
  other
};

struct [[nodiscard]] system_error {
  int32_t code = 0;
  error_kind kind = error_kind::none;
  std::string reason;

  explicit operator bool() const { return code != 0; }
};
