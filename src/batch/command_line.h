// The program's command line: with arguments, the batch conversion or its
// help and version; with none, main runs the dialogue instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_run.h"
#include "batch/zone_list.h"
#include "platform/system.h"

struct command_line {
  enum class action { convert, help, version, usage_error };
  action what = action::usage_error;
  batch_settings settings;
  std::string error;          // for a usage error
  bool format_given = false;  // --format, which --into's name must then agree with
};

// The arguments after the program's name, in the GNU way: options and
// zones in any order, "--" before zones only, a long option by any
// unambiguous start of its name, the last of a repeated option counting.
// --jobs is processors by default and for 0. A zone listed twice is one
// zone when its zone files are one file, as same_file tells (by default,
// when they have the same name).
command_line parse_command_line(const std::vector<std::string>& arguments, int processors,
                                const zone_list::same_file_test& same_file = {});

// Carries the command line out; the exit status (2 for a usage error).
int run_command_line(system_interface& system, const std::vector<std::string>& arguments,
                     std::string_view version);
