// The program with arguments: the batch conversion or its help and
// version; with none, main runs the dialogue instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

// Carries the command line out; the exit status (2 for a usage error).
int run_command_line(system_interface& system, const std::vector<std::string>& arguments,
                     std::string_view version);
