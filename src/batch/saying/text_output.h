// The batch conversion's text on standard output and standard error, each
// line ended as the system's text files end theirs.
#pragma once

#include <string>
#include <string_view>

#include "platform/system.h"

enum class text_stream { output, errors };

// The text with each '\n' turned into the system's line end.
std::string with_system_line_ends(std::string_view text);

// Writes the lines of text, each ended by '\n'; the failure of a write
// that failed. Nothing once the run is ending for want of memory.
system_error write_lines(system_interface& system, text_stream stream, std::string_view text);

// From now on write_lines writes nothing: the run's last line is being
// said by the thread that ends it (memory_shortage.h), and what the other
// threads would still say of zones its end stops is not so.
void stop_saying();
