/*
 * Turns the program's arguments into an action with its settings, and carries it out.
 * parse_command_line only decides: it calls no system function and hands a usage error back as
 * text. run_command_line then writes the help or version, runs the batch, or reports the error,
 * and returns the exit status.
 */
#include "batch/command_line.h"

#include <CLI/CLI.hpp>
#include <thread>

#include "batch/text_output.h"
#include "batch/zone_list.h"

// Repeats the default prefixes and the exit statuses that the code defines elsewhere, so a change
// to either must be made here too.
const std::string_view help_text =
    "Usage: zoneconv [OPTION]... ZONE...\n"
    "Convert the listed zones of a star catalogue, with no dialogue.\n"
    "With no argument at all, zoneconv is its conversion dialogue.\n"
    "\n"
    "  ZONE                 a zone number or a range, such as 7 or 1-288;\n"
    "                       commas join several (1-288,300)\n"
    "  -p, --pathz PREFIX   the zone-file prefix (default D:\\qz\\)\n"
    "  -f, --fnbase PREFIX  the converted-file prefix (default qzc)\n"
    "  -j, --jobs N         zones converted at once (default: the processors\n"
    "                       available)\n"
    "  -q, --quiet          no progress display\n"
    "      --no-sync        no waiting for each converted file to reach the\n"
    "                       disk: faster, but a crash may then lose it\n"
    "  -h, --help           this help, then exit\n"
    "  -V, --version        the version, then exit\n"
    "\n"
    "Zone 7 is read from PREFIXz007 and converted into FNBASE007, as in the\n"
    "dialogue. Each converted file is written under a name of its own beside\n"
    "it and takes its place only when complete and on disk; a converted file\n"
    "that another conversion is writing is left to it. Standard output gets\n"
    "one line per converted zone, in the order listed; standard error one\n"
    "line per missing or failed zone, naming the file.\n"
    "\n"
    "Exit status: 0 when every zone was converted, 1 when any was missing or\n"
    "failed, 2 for a usage error.\n";

namespace {

// Fills in the error alone; the action stays as a new command_line has it, since
// parse_command_line sets it only on success.
command_line usage_error(std::string error) {
  command_line line;
  line.error = std::move(error);
  return line;
}

// A failed write is said on standard error.
int write_out(system_interface& system, std::string_view text) {
  int32_t error = write_lines(system, text_stream::output, text);
  if (error == 0) return 0;
  (void)write_lines(system, text_stream::errors,
                    "zoneconv: write error: " + system.reason_for(error) + "\n");
  // Becomes the exit status. A failure to write the message itself is dropped, there being no
  // other stream to tell it on.
  return 1;
}

}  // namespace

// The arguments come without the program's name, which would be taken for a zone word.
command_line parse_command_line(const std::vector<std::string>& arguments, int processors) {
  command_line line;
  batch_settings& settings = line.settings;
  // Set before parsing, as CLI11 leaves a bound variable alone when its option is not given.
  settings.jobs = processors;
  bool help = false;
  bool version = false;
  std::vector<std::string> zone_words;
  CLI::App app;
  // Takes away CLI11's built-in help flag, which would throw a ParseError and end in the catch
  // below as a usage error. The plain flag added next can then use the same names.
  app.set_help_flag();
  app.add_flag("-h,--help", help);
  app.add_flag("-V,--version", version);
  app.add_flag("-q,--quiet", settings.quiet);
  app.add_flag("--no-sync", settings.no_sync);
  app.add_option("-p,--pathz", settings.pathz);
  app.add_option("-f,--fnbase", settings.fnbase);
  app.add_option("-j,--jobs", settings.jobs);
  app.add_option("zones", zone_words);
  try {
    // CLI11 takes this vector from its back, so -j 4 7 has to be passed as 7 4 -j.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return usage_error(error.what());
  }
  // Comes before the checks of values, so --help with --jobs 0 still gives the help; with both
  // flags, help wins.
  if (help || version) {
    line.what = help ? command_line::action::help : command_line::action::version;
    return line;
  }
  // Applies to the default as well: a caller passing 0 processors gets this error unless --jobs is
  // given.
  if (settings.jobs < 1) return usage_error("--jobs must be 1 or more");
  zone_list zones;
  for (const std::string& word : zone_words) {
    if (!zones.add(word)) return usage_error("not a list of zones: '" + word + "'");
  }
  settings.zones = zones.zones();
  // Reached with options alone, such as -q, as well as with no argument.
  if (settings.zones.empty()) return usage_error("no zone to convert");
  line.what = command_line::action::convert;
  return line;
}

int run_command_line(system_interface& system, const std::vector<std::string>& arguments,
                     std::string_view version) {
  int processors = static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency returns 0 when the number is not known; one job is used then.
  command_line line = parse_command_line(arguments, processors > 0 ? processors : 1);
  switch (line.what) {
    case command_line::action::help:
      return write_out(system, help_text);
    case command_line::action::version:
      return write_out(system, "zoneconv " + std::string(version) + "\n");
    case command_line::action::convert:
      return run_batch(system, line.settings);
    case command_line::action::usage_error:
      break;
  }
  std::string message =
      "zoneconv: " + line.error + "\nTry 'zoneconv --help' for more information.\n";
  (void)write_lines(system, text_stream::errors, message);
  // Returned even if the message could not be written, so a usage error stays distinct from the 1
  // of a failed run.
  return 2;
}
