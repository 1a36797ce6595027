// For tests: the I/O error number is 0 when the scope begins and again when
// it ends, whatever the code under test leaves there.
#pragma once

#include <cstdint>

#include "inout/io_error.h"

class io_error_scope {
 public:
  io_error_scope() { io_error_number = 0; }
  ~io_error_scope() { io_error_number = 0; }
  io_error_scope(const io_error_scope&) = delete;
  io_error_scope& operator=(const io_error_scope&) = delete;
};

// The number left so far, which is set back to 0.
inline int32_t take_io_error() {
  int32_t number = io_error_number;
  io_error_number = 0;
  return number;
}
