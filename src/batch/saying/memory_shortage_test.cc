// Memory running out ends the run in one line: what the other threads
// would still say of the zones its end stops is not said.
#include "batch/saying/memory_shortage.h"

#include <new>
#include <string>

#include <gtest/gtest.h>

#include "batch/saying/text_output.h"
#include "platform/interrupt.h"
#include "platform/real_system.h"

namespace {

#ifndef _WIN32  // a death test under wine is not worth its start-up
// Made in the dying child alone, and kept to its end.
real_system& child_system() {
  static real_system system;
  return system;
}

TEST(MemoryShortageDeathTest, NothingMoreIsSaidOnceTheRunEndsForMemory) {
  const std::string zone_file = "in/z001";
  EXPECT_EXIT(
      {
        memory_shortage_ends_run ending(child_system());
        // While the end removes the held files, a converter's zone stops
        // as interrupted, and the reporter would say so.
        between_handshake_steps = [](handshake_side side) {
          if (side != handshake_side::handler) return;
          (void)write_lines(child_system(), text_stream::errors,
                            "zoneconv: out/001: interrupted\n");
        };
        doing_meanwhile converting("converting", &zone_file);
        std::get_new_handler()();
      },
      testing::ExitedWithCode(1),
      "^zoneconv: out of memory while converting in/z001; run ended, its unfinished files "
      "removed\n$");
}
#endif

}  // namespace
