#include "inout/io_check.h"

#include "inout/failure.h"

constinit thread_local int32_t io_error_number = 0;

namespace {

// Kept out of line so that the check itself stays small and its caller's
// return address is the one the report shows.
[[noreturn, gnu::noinline]] void raise_in_out_error(int32_t number, uintptr_t address) {
  throw in_out_error(number, address);
}

}  // namespace

[[gnu::noinline]] void io_check() {
  if (io_error_number == 0) return;
  int32_t number = io_error_number;
  io_error_number = 0;
  raise_in_out_error(number, reinterpret_cast<uintptr_t>(
                                 __builtin_extract_return_addr(__builtin_return_address(0))));
}
