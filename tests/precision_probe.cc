// Shows the mode the threads of a program start in, as the program's own
// threads would: for its first thread, and for a new one started after the
// first has set the numeric mode of the correction (which a new thread
// inherits on Linux), whether it is that mode, and two hard cases of the
// correction computed in it. Run with and without the narrow-precision
// preload, it shows whether the preload takes effect on both.
#include <cstdio>
#include <thread>

#include "catalogue/x87.h"
#include "hard_corrections.h"

namespace {

void show(const char* thread) {
  bool numeric = in_extended_precision_mode();
  hard_corrections hard = hard_corrections_in_this_thread();
  std::printf("%s: %s, %d %d\n", thread, numeric ? "numeric mode" : "another mode",
              hard.sixty_degrees, hard.forty_five_degrees);
}

}  // namespace

int main() {
  show("first thread");
  set_extended_precision_mode();
  std::thread other([] { show("new thread"); });
  other.join();
  return 0;
}
