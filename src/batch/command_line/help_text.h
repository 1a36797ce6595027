// What --help prints: the options, the names of the files, what the run
// says and its exit status, word for word as the README and the manual
// page give it.
#pragma once

#include <string_view>

extern const std::string_view help_text;
