// What ends a run: a failed console or file operation (EInOutError) or
// memory running out (EOutOfMemory). Only the program frame catches it.
#pragma once

#include <cstdint>
#include <string_view>

struct failure {
  const char* class_name;
  char message[48];   // 8-bit text in Latin-1; fixed, so raising allocates nothing
  int32_t number;     // the I/O error number of an EInOutError
  uintptr_t address;  // the code address it was raised at

  std::string_view message_text() const { return message; }
};

// The I/O error failure for a number, with its message from the table.
failure in_out_error(int32_t number, uintptr_t address);

// The out-of-memory failure, made once when the program starts.
failure out_of_memory(uintptr_t address);
