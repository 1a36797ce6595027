// The I/O error number and the program's own numbers it can hold; the
// others are the Windows system error codes of failed requests, as the
// platform gives them (platform/windows_error_codes.h). A failed console
// or file operation leaves its number and returns; the I/O check that
// follows turns the number into a raised failure.
#pragma once

#include <cstdint>

// 0 while nothing has failed. constinit: its initial value is a constant,
// so that no access has to ask whether the thread has set it up yet.
extern constinit thread_local int32_t io_error_number;

// Leaves number as the I/O error number unless an earlier failure of the
// same statement is still waiting there (0 leaves it unchanged).
inline void leave_io_error(int32_t number) {
  if (io_error_number == 0) io_error_number = number;
}

// The program's own numbers.
constexpr int32_t io_error_short_record = 100;       // a record read cut short
constexpr int32_t io_error_disk_write = 101;         // has a message; nothing leaves it
constexpr int32_t io_error_no_standard_input = 104;  // the system cannot supply it
constexpr int32_t io_error_unusable_output = 105;  // no standard output, or a file of no known kind
constexpr int32_t io_error_invalid_number = 106;   // a zone number that is no integer
