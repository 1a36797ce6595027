// The program's entry: the real system, then the frame. The one option is
// --version; with no argument, or any other, the program is its dialogue.
#include <cstdio>
#include <string_view>

#include "frame/program.h"
#include "platform/real_system.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    return std::puts("zoneconv " ZONECONV_VERSION) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
  }
  real_system system;  // first: it takes standard input and output as they are
  return run_program(system, letters_of_ansi_character_set());
}
