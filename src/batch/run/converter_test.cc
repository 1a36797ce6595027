#include "batch/run/converter.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "catalogue/x87.h"
#include "hard_corrections.h"
#include "narrow_precision_mode.h"
#include "platform/test_system.h"
#include "synthetic_records.h"

namespace {

// Every edge record three times over: the other fields at their lowest,
// at their highest, then any bytes.
std::string edge_zone() {
  const int count = 3 * static_cast<int>(std::size(correction_edges));
  std::string bytes(static_cast<std::size_t>(count) * star_record_size, '\0');
  random_source random{5};
  for (int number = 0; number < count; ++number) {
    make_edge_record(random, number,
                     reinterpret_cast<unsigned char*>(bytes.data()) + number * star_record_size);
  }
  return bytes;
}

// What the thread saw: the hard cases corrected in the mode it started
// in, then whether the converter left it in the numeric mode.
struct thread_start {
  hard_corrections before{};
  bool in_mode_after = false;
};

// Converts the zone by a converter on a new thread, which enter puts in
// the mode it starts in; returns the converted file.
template <typename Enter>
std::string convert_on_new_thread(const std::string& zone, Enter enter, thread_start& seen) {
  test_system system;
  system.add_file("z001", zone);
  zone_task task;
  task.job = {"z001", "c001", {}, 7};
  std::thread converter([&] {
    enter();
    seen.before = hard_corrections_in_this_thread();
    bool handed = false;
    conversion_progress progress;
    conversion_blocks blocks;
    run_converter(
        blocks, [&] { return handed ? nullptr : (handed = true, &task); },
        [&](zone_task& t, conversion_blocks& blocks) {
          t.result = convert_zone_in_blocks(system, t.job, blocks,
                                            {0, true, output_format::text, false}, progress);
        },
        [](zone_task& done) { done.done = true; });
    seen.in_mode_after = in_extended_precision_mode();
  });
  converter.join();
  EXPECT_TRUE(task.done);
  EXPECT_EQ(task.result.message, "");
  return system.contents("c001");
}

TEST(Converter, SetsTheNumericModeOnAThreadThatStartsInAnother) {
  const std::string zone = edge_zone();
  thread_start proper;
  const std::string expected = convert_on_new_thread(zone, set_extended_precision_mode, proper);
  ASSERT_EQ(proper.before.sixty_degrees, -2);
  ASSERT_EQ(proper.before.forty_five_degrees, -7071);

  thread_start narrow;
  const std::string lines = convert_on_new_thread(zone, enter_narrow_precision_mode, narrow);
  // The thread really started in a mode that gets the hard cases wrong.
  ASSERT_EQ(narrow.before.sixty_degrees, -3);
  ASSERT_EQ(narrow.before.forty_five_degrees, -7072);
  EXPECT_TRUE(narrow.in_mode_after);
  EXPECT_EQ(lines, expected);
}

}  // namespace
