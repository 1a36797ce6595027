// Shows the mode the threads of a program start in, as the program's own
// threads would: for its first thread, and for a new one started after the
// first has set the numeric mode of the correction (which a new thread
// inherits on Linux), whether it is that mode, and two hard cases of the
// correction computed in it. Run with and without the narrow-precision
// preload, it shows whether the preload takes effect on both.
#include <cstdint>
#include <cstdio>
#include <thread>

#include "catalogue/correction.h"
#include "catalogue/x87.h"

namespace {

int32_t corrected(int32_t declination, int32_t right_ascension) {
  star_record record{};
  record.f2 = declination;
  record.f12 = right_ascension;
  correct_star_record(record);
  return record.f12;
}

void show(const char* thread) {
  bool numeric = in_extended_precision_mode();
  int32_t sixty_degrees = corrected(216000000, -5);
  int32_t forty_five_degrees = corrected(162000000, -10000);
  std::printf("%s: %s, %d %d\n", thread, numeric ? "numeric mode" : "another mode", sixty_degrees,
              forty_five_degrees);
}

}  // namespace

int main() {
  show("first thread");
  set_extended_precision_mode();
  std::thread other([] { show("new thread"); });
  other.join();
  return 0;
}
