#include "batch/batch_run.h"

#include <string>

#include <gtest/gtest.h>

#include "catalogue/worked_example.h"
#include "platform/test_system.h"

namespace {

std::string lines(std::initializer_list<std::string> texts) {
  std::string joined;
  for (const std::string& text : texts) joined += text + std::string(text_line_end);
  return joined;
}

TEST(BatchRun, ReportsEveryZoneInTheListedOrder) {
  test_system system;
  system.add_file("in/z003", worked_example_zone(3));
  system.add_file("in/z001", worked_example_zone(1));
  system.add_file("in/z002", "");
  batch_settings settings;
  settings.pathz = "in/";
  settings.fnbase = "out/";
  settings.zones = {3, 2, 4, 1};
  EXPECT_EQ(run_batch(system, settings), 1);
  EXPECT_EQ(system.output, lines({"in/z003 -> out/003: 3 stars", "in/z001 -> out/001: 1 stars"}));
  EXPECT_EQ(system.error_output, lines({"zoneconv: in/z002: empty zone file (no whole record)",
                                        "zoneconv: in/z004: No such file or directory"}));
  EXPECT_EQ(system.contents("out/003"), worked_example_lines(3));
  EXPECT_EQ(system.contents("out/001"), worked_example_lines(1));
  EXPECT_FALSE(system.exists("out/002"));
}

TEST(BatchRun, StatusIsZeroWhenEveryZoneWasConvertedAndOneWhenALineIsLost) {
  test_system system;
  system.add_file("D:\\qz\\z007", worked_example_zone(2));
  batch_settings settings;
  settings.zones = {7};
  EXPECT_EQ(run_batch(system, settings), 0);
  EXPECT_EQ(system.contents("qzc007"), worked_example_lines(2));
  system.failures = {{{"write output", 2}, 232}};
  EXPECT_EQ(run_batch(system, settings), 1);
}

}  // namespace
