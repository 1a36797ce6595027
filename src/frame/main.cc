// The program's entry: the numeric mode of the correction, the real
// system, then the conversion dialogue when there is no argument, or the
// command line's batch conversion.
#include <string>
#include <vector>

#include "batch/run/batch_program.h"
#include "catalogue/x87.h"
#include "frame/program.h"
#include "platform/real_system.h"

int main(int argc, char** argv) {
  // First, for the whole run of this thread, on which the dialogue
  // corrects its records. Each converter of the batch sets it again on its
  // own thread, which need not start in this one's mode.
  set_extended_precision_mode();
  real_system system;  // next: it takes standard input and output as they are
  if (argc > 1) {
    return run_command_line(system, std::vector<std::string>(argv + 1, argv + argc),
                            ZONECONV_VERSION);
  }
  return run_program(system, letters_of_ansi_character_set());
}
