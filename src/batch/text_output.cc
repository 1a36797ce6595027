/*
 * Turns each '\n' of a text into text_line_end, copying other characters as they are, and hands
 * the result in a single call to standard output or standard error.
 */
#include "batch/text_output.h"

std::string with_system_line_ends(std::string_view text) {
  std::string lines;
  for (char c : text) {
    if (c == '\n') {
      lines += text_line_end;
    } else {
      lines += c;
    }
  }
  return lines;
}

int32_t write_lines(system_interface& system, text_stream stream, std::string_view text) {
  std::string lines = with_system_line_ends(text);
  auto size = static_cast<int32_t>(lines.size());
  return stream == text_stream::output ? system.write_standard_output(lines.data(), size)
                                       : system.write_standard_error(lines.data(), size);
}
