// The reporter's directory flush before a converted zone's line: one
// flush serves every new name taken before it began, and a name taken
// while it runs gets a flush of its own.
#include "batch/report/run_reporter.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/test_system.h"
#include "platform/windows_error_codes.h"

namespace {

// A directory flush during which another zone's converter takes its new
// name, as a converter on another thread may.
struct renaming_during_flush : test_system {
  std::function<void()> during_next_flush;

  system_error flush_directory(file_id directory, const std::string& directory_part) override {
    system_error error = test_system::flush_directory(directory, directory_part);
    if (during_next_flush) std::exchange(during_next_flush, nullptr)();
    return error;
  }
};

zone_task converted_zone(int32_t zone, std::string converted_file) {
  zone_task task;
  task.job.zone = zone;
  task.job.zone_file_name = "in/z00" + std::to_string(zone);
  task.job.converted_file_name = std::move(converted_file);
  task.status = zone_status::converted;
  task.result.stars = 1;
  return task;
}

TEST(RunReporter, ANewNameTakenWhileTheDirectoryIsFlushedIsFlushedAgainBeforeItsLine) {
  // A flush that fails serves no name: its zone is written but unflushed,
  // and the next is flushed again.
  struct flush_case {
    const char* name;
    bool taken_during_the_flush;  // else before zone 1's flush began
    bool first_flush_fails;
    std::vector<std::string> expected;
  };
  const std::string flush = "flush directory out/";
  const flush_case cases[] = {
      {"taken before", false, false, {flush, "write output", "write output"}},
      {"taken during", true, false, {flush, "write output", flush, "write output"}},
      {"taken before, the flush failing",
       false,
       true,
       {flush, "write error", flush, "write output"}},
  };
  for (const flush_case& c : cases) {
    SCOPED_TRACE(c.name);
    renaming_during_flush system;
    if (c.first_flush_fails) system.failures[{flush, 1}] = error_io_device;
    batch_settings settings;
    converted_files_directory directory{"out/", owned(system, system.open_directory("out/"))};
    run_reporter reporter(system, settings, false, directory, 2, 0);
    zone_task first = converted_zone(1, "out/001");
    zone_task second = converted_zone(2, "out/002");
    reporter.count_new_name(first);
    if (c.taken_during_the_flush) {
      system.during_next_flush = [&] { reporter.count_new_name(second); };
    } else {
      reporter.count_new_name(second);
    }
    reporter.report(first);
    reporter.report(second);

    std::vector<std::string> flushes_and_lines;
    for (const std::string& operation : system.log) {
      if (operation.starts_with("flush") || operation.starts_with("write")) {
        flushes_and_lines.push_back(operation);
      }
    }
    EXPECT_EQ(flushes_and_lines, c.expected);
    const std::string end(text_line_end);
    std::string first_line = "in/z001 -> out/001: 1 star" + end;
    std::string second_line = "in/z002 -> out/002: 1 star" + end;
    if (c.first_flush_fails) {
      EXPECT_EQ(system.output, second_line);
      EXPECT_EQ(first.status, zone_status::unflushed);
      EXPECT_EQ(reporter.status(), 1);
    } else {
      EXPECT_EQ(system.output, first_line + second_line);
      EXPECT_EQ(reporter.status(), 0);
    }
  }
}

}  // namespace
