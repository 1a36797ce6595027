/*
 * Checks run_batch on a test_system, which supplies the zone files, captures both output streams
 * and can make a chosen call fail. The tests add zone files under the names the settings lead to,
 * run the batch, then look in the system for what was written. Expected contents come from the
 * worked example, sized by a record count.
 */
#include "batch/batch_run.h"

#include <string>

#include <gtest/gtest.h>

#include "catalogue/worked_example.h"
#include "dialogue/file_names.h"
#include "platform/test_system.h"

namespace {

// Ends every text, the last included, so that a comparison covers a whole captured stream and one
// extra line fails it.
std::string lines(std::initializer_list<std::string> texts) {
  std::string joined;
  for (const std::string& text : texts) joined += text + std::string(text_line_end);
  return joined;
}

TEST(BatchRun, ReportsEveryZoneInTheListedOrder) {
  test_system system;
  system.add_file("in/z003", worked_example_zone(3));
  system.add_file("in/z001", worked_example_zone(1));
  // Zone 2 is there without a record and zone 4 is never added; neither may keep zone 1, listed
  // last, from being converted.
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
  // The zone itself can still be converted here: a refused write to standard output is enough for
  // status 1.
  system.failures = {{{"write output", 2}, 232}};
  EXPECT_EQ(run_batch(system, settings), 1);
}

// Four converters on threads of their own, calling the system at once,
// give the files and the report of one. Many small zones bring their calls
// close together.
TEST(BatchRun, SeveralJobsConvertAndReportAsOneDoes) {
  batch_settings settings;
  settings.pathz = "in/";
  settings.fnbase = "out/";
  for (int32_t zone = 1; zone <= 65; ++zone) settings.zones.push_back(zone);
  std::string output;
  std::string error_output;
  for (int jobs : {1, 4}) {
    test_system system;
    for (int32_t zone = 1; zone <= 64; ++zone) {
      system.add_file(zone_file_name("in/", zone), worked_example_zone(zone * 10));
    }
    // An empty last zone gives the runs an error line to compare, and makes their status 1.
    system.add_file(zone_file_name("in/", 65), "");
    settings.jobs = jobs;
    EXPECT_EQ(run_batch(system, settings), 1) << jobs;
    for (int32_t zone = 1; zone <= 64; ++zone) {
      EXPECT_EQ(system.contents(converted_file_name("out/", zone)), worked_example_lines(zone * 10))
          << jobs;
    }
    // The run with one job must come first, since its streams are the reference for the run with
    // four.
    if (jobs == 1) {
      output = system.output;
      error_output = system.error_output;
    }
    EXPECT_EQ(system.output, output) << jobs;
    EXPECT_EQ(system.error_output, error_output) << jobs;
    EXPECT_EQ(system.open_files(), 0) << jobs;
  }
}

}  // namespace
