// The 128-byte output buffer of the console and of a converted file: text
// goes out in whole blocks the moment the buffer fills, the rest when it is
// written out. A block that fails is gone all the same, and its error code
// becomes the I/O error number.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "inout/io_check.h"

constexpr int32_t block_size = 128;

struct block_buffer {
  char data[block_size] = {};
  int32_t fill = 0;
};

// write(data, size) sends bytes to the file and returns 0 or an error code.
template <typename Write>
void write_buffered(block_buffer& buffer, Write&& write) {
  if (buffer.fill == 0) return;
  int32_t error = write(buffer.data, buffer.fill);
  buffer.fill = 0;
  leave_io_error(error);
}

// Puts text into the buffer. Nothing more is put once a block has failed.
template <typename Write>
void put_text(block_buffer& buffer, std::string_view text, Write&& write) {
  while (!text.empty() && io_error_number == 0) {
    auto room = static_cast<std::size_t>(block_size - buffer.fill);
    std::size_t taken = text.size() < room ? text.size() : room;
    std::memcpy(buffer.data + buffer.fill, text.data(), taken);
    buffer.fill += static_cast<int32_t>(taken);
    text.remove_prefix(taken);
    if (buffer.fill == block_size) write_buffered(buffer, write);
  }
}
