// The program's entry: the real system, then the frame.
#include "frame/program.h"
#include "platform/real_system.h"

int main() {
  real_system system;  // first: it takes standard input and output as they are
  return run_program(system, letters_of_ansi_character_set());
}
