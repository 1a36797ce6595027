// The I/O error number and the I/O check. A failed console or file
// operation only leaves its number and returns; the I/O check that follows
// it turns the number into a raised failure.
#pragma once

#include <cstdint>

// 0 while nothing has failed.
extern thread_local int32_t io_error_number;

// Leaves number as the I/O error number unless an earlier failure of the
// same statement is still waiting there (0 leaves it unchanged).
inline void leave_io_error(int32_t number) {
  if (io_error_number == 0) io_error_number = number;
}

// Returns when the I/O error number is 0; otherwise takes it, sets it back
// to 0 and raises its failure, at the address right after this call.
void io_check();

// The program's own I/O error numbers.
constexpr int32_t io_error_short_record = 100;
constexpr int32_t io_error_no_standard_input = 104;
constexpr int32_t io_error_unusable_output = 105;  // no standard output, or a file of no known kind
constexpr int32_t io_error_invalid_number = 106;
