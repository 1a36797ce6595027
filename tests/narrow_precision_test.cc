// End-to-end: the built program started with every thread in the narrow
// precision mode, as the threads of a 32-bit Windows process start, writes
// the lines it writes when started in the usual mode, in the dialogue and
// in the batch mode at any number of jobs.
#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "catalogue/star_record.h"
#include "program_runner.h"
#include "synthetic_records.h"

namespace {

run_result run_narrow(const temp_directory& dir, run_options options) {
  options.preload = ZONECONV_NARROW_PRELOAD;
  return run_program_in(dir, options);
}

TEST(NarrowPrecision, PreloadStartsEveryThreadInAModeThatGetsTheHardCasesWrong) {
  temp_directory dir;
  run_options probe;
  probe.program = ZONECONV_PRECISION_PROBE;
  EXPECT_EQ(run_program_in(dir, probe).output,
            "first thread: numeric mode, -2 -7071\nnew thread: numeric mode, -2 -7071\n");
  EXPECT_EQ(run_narrow(dir, probe).output,
            "first thread: another mode, -3 -7072\nnew thread: another mode, -3 -7072\n");
}

// count edge records, the full-range ones among them made from seed.
std::string edge_zone(int count, uint64_t seed) {
  std::string bytes(static_cast<std::size_t>(count) * star_record_size, '\0');
  random_source random{seed};
  for (int number = 0; number < count; ++number) {
    make_edge_record(random, number,
                     reinterpret_cast<unsigned char*>(bytes.data()) + number * star_record_size);
  }
  return bytes;
}

// "" when the texts are equal; else the first line where they differ.
std::string first_difference(const std::string& text, const std::string& expected) {
  std::size_t end = 0;
  int line = 1;
  while (end < text.size() && end < expected.size() && text[end] == expected[end]) {
    if (text[end++] == '\n') ++line;
  }
  if (text.size() == expected.size() && end == text.size()) return "";
  std::size_t start = std::min(text.rfind('\n', end), expected.rfind('\n', end));
  start = start == std::string::npos ? 0 : start + 1;
  return "line " + std::to_string(line) + ": " +
         text.substr(start, text.find('\r', start) - start) + "\ninstead of " +
         expected.substr(start, expected.find('\r', start) - start);
}

TEST(NarrowPrecision, DialogueAndBatchAtOneAndFourJobsWriteTheLinesOfTheNumericMode) {
  temp_directory dir;
  std::filesystem::create_directory(dir / "zones");
  const char* const zones[] = {"001", "002", "003", "004", "005"};
  for (const char* zone : zones) {
    write_file(dir / "zones/z" + zone, edge_zone(1200, std::stoul(zone)));
  }
  run_options dialogue;
  dialogue.input_bytes = "zones/\r\nusual-\r\n1\r\n2\r\n3\r\n4\r\n5\r\n0\r\n";
  run_result usual = run_program_in(dir, dialogue);
  ASSERT_EQ(usual.exit_status, 0);
  dialogue.input_bytes = "zones/\r\nnarrow-\r\n1\r\n2\r\n3\r\n4\r\n5\r\n0\r\n";
  run_result narrow = run_narrow(dir, dialogue);
  EXPECT_EQ(narrow.exit_status, 0);
  EXPECT_EQ(narrow.output, usual.output);

  for (const char* jobs : {"1", "4"}) {
    run_options batch;
    batch.arguments = {"-q", "-j", jobs, "-p", "zones/", "-f", "jobs" + std::string(jobs) + "-",
                       "1-5"};
    run_result run = run_narrow(dir, batch);
    EXPECT_EQ(run.exit_status, 0) << run.errors;
  }
  for (const char* zone : zones) {
    const std::string expected = read_file(dir / "usual-" + zone);
    ASSERT_FALSE(expected.empty()) << zone;
    for (const char* converted : {"narrow-", "jobs1-", "jobs4-"}) {
      EXPECT_EQ(first_difference(read_file(dir / converted + zone), expected), "")
          << converted << zone;
    }
  }
}

}  // namespace
