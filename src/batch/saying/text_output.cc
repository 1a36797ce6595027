/*
 * Text gets the system's line ends and goes out in a single write, unless a flag shared by the
 * threads has silenced it.
 */
#include "batch/saying/text_output.h"

#include <atomic>

namespace {

std::atomic<bool> saying_stopped{false};

}  // namespace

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

system_error write_lines(system_interface& system, text_stream stream, std::string_view text) {
  // Tested before the text is built, so a silenced call allocates nothing and reports no error.
  if (saying_stopped.load()) return {};
  std::string lines = with_system_line_ends(text);
  auto size = static_cast<int32_t>(lines.size());
  return system.write_file(
      system.standard_handle(stream == text_stream::output ? standard_stream::output
                                                           : standard_stream::error),
      lines.data(), size);
}

// Nothing clears the flag again.
void stop_saying() { saying_stopped.store(true); }
