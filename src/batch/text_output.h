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
// that failed.
system_error write_lines(system_interface& system, text_stream stream, std::string_view text);
