/*
 * Checks the conversion of a single zone on a test_system: the bytes of the converted file, the
 * failure message, and what is left behind. The helper convert() sets up a zone file and an
 * earlier converted file, injects failures and returns the result with the system, so that a test
 * can examine the files afterwards. Successful runs must replace the earlier file; the table of
 * failure cases expects it untouched, with no third file beside it.
 */
#include "batch/block_conversion.h"

#include <string>

#include <gtest/gtest.h>

#include "catalogue/worked_example.h"
#include "inout/io_error.h"
#include "platform/test_system.h"

namespace {

// Keeps the system together with the result, because the files and open handles are examined after
// the conversion has returned.
struct converted {
  zone_result result;
  test_system system;
};

// Converts z007 into qzc007, over an earlier qzc007, with the failures given.
converted convert(const std::string& zone_bytes,
                  std::map<test_system::operation_key, int32_t> failures = {}) {
  converted run;
  run.system.add_file("z007", zone_bytes);
  // Already there, so that a test can tell a replaced file from one left alone.
  run.system.add_file("qzc007", "an earlier conversion");
  run.system.failures = std::move(failures);
  conversion_blocks blocks;
  conversion_progress progress;
  run.result = convert_zone_in_blocks(run.system, "z007", "qzc007", blocks, 0, progress);
  // Progress counts the records of each block as it is read, so a run that fails later has counted
  // some that its result does not: 4096 against 0 when the second read fails. After a failure the
  // count is therefore compared with itself, which always holds.
  EXPECT_EQ(progress.stars.load(),
            run.result.failure.empty() ? run.result.stars : progress.stars.load());
  return run;
}

// Records enough for two reads and two writes of their blocks.
constexpr int many = 5000;

TEST(BlockConversion, ConvertsEveryWholeRecordIntoTheConvertedFile) {
  // The 13 bytes added after the last record are too few for another, and must change neither the
  // count of stars nor the lines.
  for (int records : {1, 2, many}) {
    converted run = convert(worked_example_zone(records) + "a part record");
    EXPECT_EQ(run.result.failure, "");
    EXPECT_EQ(run.result.stars, static_cast<uint64_t>(records));
    EXPECT_EQ(run.system.contents("qzc007"), worked_example_lines(records));
    // The two are z007 and qzc007: the new file has taken the name qzc007 and none remains beside
    // it.
    EXPECT_EQ(run.system.files.size(), 2u) << "a part file is left";
    EXPECT_EQ(run.system.open_files(), 0);
  }
}

struct failure_case {
  // Becomes the end of the test's name, so it must be unique and hold only what gtest allows
  // there, letters and digits.
  const char* name;
  std::string zone;
  // Each key is an operation with the call of it that fails, 2 being the second. The check of open
  // files looks at the first entry only, so a case that fails a close should inject nothing else.
  std::map<test_system::operation_key, int32_t> failures;
  // The whole message expected, the file's name included.
  std::string failure;
};

class BlockConversionFailure : public testing::TestWithParam<failure_case> {};

TEST_P(BlockConversionFailure, NamesTheFileAndLeavesTheEarlierConvertedFile) {
  const failure_case& c = GetParam();
  converted run = convert(c.zone, c.failures);
  EXPECT_EQ(run.result.failure, c.failure);
  EXPECT_EQ(run.system.contents("qzc007"), "an earlier conversion");
  EXPECT_EQ(run.system.contents("z007"), c.zone);
  EXPECT_EQ(run.system.files.size(), 2u) << "a part file is left";
  // A close that failed leaves its file to the system.
  bool close_failed = !c.failures.empty() && c.failures.begin()->first.name.rfind("close", 0) == 0;
  EXPECT_EQ(run.system.open_files(), close_failed ? 1 : 0);
}

// Trouble with reading names z007 and trouble with writing names qzc007. The new file's own name,
// qzc007.part1, appears in the injected operations but not in a message. The 43 bytes of
// PartRecordOnly fall short of one record, so that zone counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockConversionFailure,
    testing::Values(failure_case{"Empty", "", {}, "z007: empty zone file (no whole record)"},
                    failure_case{"PartRecordOnly",
                                 std::string(43, 'x'),
                                 {},
                                 "z007: empty zone file (no whole record)"},
                    failure_case{"OpenRefused",
                                 worked_example_zone(1),
                                 {{{"open z007", 1}, error_access_denied}},
                                 "z007: Permission denied"},
                    failure_case{"SecondReadFails",
                                 worked_example_zone(many),
                                 {{{"read file z007", 2}, error_io_device}},
                                 "z007: Input/output error"},
                    failure_case{"PartFileNotMade",
                                 worked_example_zone(1),
                                 {{{"create beside qzc007", 1}, error_access_denied}},
                                 "qzc007: Permission denied"},
                    failure_case{"SecondBlockWriteFails",
                                 worked_example_zone(many),
                                 {{{"write file qzc007.part1", 2}, error_disk_full}},
                                 "qzc007: No space left on device"},
                    failure_case{"ClosingThePartFileFails",
                                 worked_example_zone(1),
                                 {{{"close qzc007.part1", 1}, error_io_device}},
                                 "qzc007: Input/output error"},
                    failure_case{"ReplacingFails",
                                 worked_example_zone(1),
                                 {{{"replace qzc007", 1}, error_access_denied}},
                                 "qzc007: Permission denied"}),
    [](const testing::TestParamInfo<failure_case>& info) { return info.param.name; });

TEST(BlockConversion, ConvertedFileThatIsTheZoneFileIsRefusedBeforeAnythingIsMade) {
  test_system system;
  system.add_file("z007", worked_example_zone(2));
  conversion_blocks blocks;
  conversion_progress progress;
  // The zone file is opened first and the converted name compared with that open file, before the
  // name is claimed or a new file made; hence a single file at the end.
  zone_result result = convert_zone_in_blocks(system, "z007", "z007", blocks, 0, progress);
  EXPECT_EQ(result.failure, "z007: the converted file z007 is the zone file itself");
  EXPECT_EQ(system.contents("z007"), worked_example_zone(2));
  EXPECT_EQ(system.files.size(), 1u);
}

TEST(BlockConversion, MissingZoneAndDirectoryAreNamed) {
  test_system system;
  // The directory is refused by its entry, before any open, whereas the absent z007 is opened all
  // the same to get the system's own reason. Both return before a converted name is claimed.
  system.add_file("z008", "").directory = true;
  conversion_blocks blocks;
  conversion_progress progress;
  EXPECT_EQ(convert_zone_in_blocks(system, "z007", "qzc007", blocks, 0, progress).failure,
            "z007: No such file or directory");
  EXPECT_EQ(convert_zone_in_blocks(system, "z008", "qzc008", blocks, 0, progress).failure,
            "z008: Is a directory");
  EXPECT_FALSE(system.exists("qzc007"));
  EXPECT_FALSE(system.exists("qzc008"));
}

}  // namespace
