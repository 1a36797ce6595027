// The console: standard input read through a 128-byte buffer by the rules
// of replies and zone numbers, and standard output written through a
// 128-byte buffer. Both are opened at their first use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "inout/block_buffer.h"
#include "platform/system.h"

struct console {
  explicit console(system_interface& system) : system(system) {}

  system_interface& system;

  // Input: the buffer, its read position and fill level.
  char input[block_size] = {};
  int32_t input_position = 0;
  int32_t input_fill = 0;
  bool input_opened = false;
  bool end_of_input = false;  // once reached, holds for the rest of the run

  // Output: an interactive console's buffer is written out at every
  // prompt and line end; a file's or a pipe's only when it fills.
  block_buffer output;
  bool output_opened = false;
  bool interactive = false;
};

// Text with no line end.
void write_text(console& c, std::string_view text);
// Writes out the output buffer when standard output is interactive.
void flush_if_interactive(console& c);
// A carriage return and a line feed, then a flush.
void write_line_end(console& c);
// Writes out whatever waits in the output buffer.
void write_waiting_output(console& c);

// The bytes up to the end of the line, without the line end; empty at the
// end of input.
std::string read_reply(console& c);

// The next zone number, skipping bytes 0 to 32 over any number of lines,
// then discards the rest of its line. 0 at the end of input; an invalid
// number leaves I/O error 106.
int32_t read_zone_number(console& c);
