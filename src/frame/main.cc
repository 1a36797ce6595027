// The program's entry: the real system, then the conversion dialogue when
// there is no argument, or the command line's batch conversion.
#include <string>
#include <vector>

#include "batch/command_line.h"
#include "frame/program.h"
#include "platform/real_system.h"

int main(int argc, char** argv) {
  real_system system;  // first: it takes standard input and output as they are
  if (argc > 1) {
    return run_command_line(system, std::vector<std::string>(argv + 1, argv + argc),
                            ZONECONV_VERSION);
  }
  return run_program(system, letters_of_ansi_character_set());
}
