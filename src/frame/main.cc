// The program's entry: the real system, then the frame.
#include "frame/program.h"
#include "platform/system-posix.h"

int main() {
  posix_system system;  // first: it decides what standard input and output are
  bool utf8_report = ansi_character_set_is_utf8();
  return run_program(system, utf8_report);
}
