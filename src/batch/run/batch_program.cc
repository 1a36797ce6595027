// The batch program: the command line carried out, as its help, its
// version, a usage error, or the batch conversion.
#include "batch/run/batch_program.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/command_line/command_line.h"
#include "batch/command_line/help_text.h"
#include "batch/command_line/listed_files.h"
#include "batch/run/batch_run.h"
#include "batch/saying/memory_shortage.h"
#include "batch/saying/text_output.h"
#include "platform/processors.h"

namespace {

// Ends with its own newline and is appended straight after the version line.
constexpr std::string_view licence_text =
    "Copyright (c) 2026 the zoneconv authors\n"
    "MIT License <https://opensource.org/license/mit>: free to use, copy,\n"
    "change and share, with no warranty.\n";

// A failed write is said on standard error.
int write_to_standard_output(system_interface& system, std::string_view text) {
  // The result becomes the exit status, so lost output gives 1, distinct from the 2 of a usage
  // error. The outcome of the second write is dropped: there is no further stream to report it on.
  system_error error = write_lines(system, text_stream::output, text);
  if (!error) return 0;
  (void)write_lines(system, text_stream::errors, "zoneconv: write error: " + error.reason + "\n");
  return 1;
}

}  // namespace

int run_command_line(system_interface& system, const std::vector<std::string>& arguments,
                     std::string_view version) {
  // Declared first so that it lives through the whole call, the parsing included.
  memory_shortage_ends_run ending(system);
  // As the run finds the files it names again under other names.
  auto one_file = [&system](const std::string& one, const std::string& other) {
    // A new list holding just the first name is asked for the second, so two spellings match
    // exactly when the list finds one under the other. Only whether it is found matters, not the 0
    // stored with it.
    listed_files named(system);
    named.add(one, 0);
    return named.find(other).has_value();
  };
  command_line line;
  {
    // The inner block ends this before the switch, so the words do not linger into the batch run,
    // which sets its own.
    doing_meanwhile reading("reading the command line");
    line = parse_command_line(arguments, processors_available(), one_file);
    // Help and version skip these checks and so work whatever the files are like. Each check runs
    // only while no error is set, so the first failure is the one told.
    if (line.what == command_line::action::convert) {
      std::optional<std::string> error = read_columns_file(system, line.settings);
      if (!error) error = order_without_roles(line.settings);
      if (!error) error = directory_without_separator(system, line.settings);
      if (error) {
        line.error = std::move(*error);
        // Changing the action sends these failures down the same path as the parser's own: one
        // message, the hint, status 2.
        line.what = command_line::action::usage_error;
      }
    }
  }
  switch (line.what) {
    case command_line::action::help:
      return write_to_standard_output(system, help_text);
    case command_line::action::version:
      return write_to_standard_output(
          system, "zoneconv " + std::string(version) + "\n" + std::string(licence_text));
    case command_line::action::convert:
      return run_batch(system, line.settings);
    case command_line::action::usage_error:
      break;
  }
  std::string message =
      "zoneconv: " + line.error + "\nTry 'zoneconv --help' for more information.\n";
  (void)write_lines(system, text_stream::errors, message);
  return 2;
}
