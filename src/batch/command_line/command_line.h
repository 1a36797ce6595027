// The program's command line read into the batch conversion's settings,
// or into its help, its version, or a usage error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/command_line/batch_settings.h"
#include "batch/command_line/zone_list.h"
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

// --columns: the file read into the settings' column description; the
// usage error when it cannot be read or says something wrong.
std::optional<std::string> read_columns_file(system_interface& system, batch_settings& settings);

// --order sky sorts by HPX29, which only the ra and dec roles of
// --columns give the rows: the usage error when they are not both given.
std::optional<std::string> order_without_roles(const batch_settings& settings);

// A prefix that names a directory puts the files beside it, not in it
// (-f out writes out007): the usage error that gives the fix, since a
// prefix ending with a separator is almost always what was meant; none
// when neither prefix names a directory. With --stdout no converted file
// is made, and its prefix plays no part.
std::optional<std::string> directory_without_separator(system_interface& system,
                                                       const batch_settings& settings);
