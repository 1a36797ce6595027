/*
 * Runs the conversion against a test_system that holds the files, logs the operations and can fail
 * one or change a file just before it. failure_of turns a raised failure into its number, so
 * success and failure are compared alike. Expected texts follow from three sizes: a record of 44
 * bytes gives a line of 127 bytes, and lines go to a disk file in blocks of 128. That is why a
 * failed conversion leaves a multiple of 128 bytes, often ending inside a line.
 */
#include "dialogue/conversion.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "catalogue/worked_example.h"
#include "inout/failure.h"
#include "inout/io_check.h"
#include "platform/test_system.h"
#include "test_case_names.h"

namespace {

std::string records(int count) { return worked_example_zone(count); }
std::string lines(int count) { return worked_example_lines(count); }

// The I/O error number of the failure that ends convert_zone, or 0.
int32_t failure_of(test_system& system, const std::string& zone, const std::string& converted,
                   int32_t* stars = nullptr) {
  // *stars is set only after a normal return, so the -1 a test puts there survives a failure.
  try {
    int32_t count = convert_zone(system, zone, converted);
    if (stars) *stars = count;
    return 0;
  } catch (const failure& f) {
    return f.number;
  }
}

struct size_case {
  std::size_t zone_bytes;
  int32_t expected_failure;
  int expected_lines;
};

class ZoneFileSize : public testing::TestWithParam<size_case> {};

TEST_P(ZoneFileSize, GivesOneLinePerWholeRecord) {
  test_system system;
  // Three records are 132 bytes, so a case with a larger zone_bytes would need more records here.
  system.add_file("z007", records(3).substr(0, GetParam().zone_bytes));
  int32_t stars = -1;
  EXPECT_EQ(failure_of(system, "z007", "qzc007", &stars), GetParam().expected_failure);
  EXPECT_EQ(system.contents("qzc007"),
            GetParam().expected_failure ? "" : lines(GetParam().expected_lines));
  // Open files are counted only after success, because a failed conversion leaves the zone file
  // open.
  if (GetParam().expected_failure == 0) {
    EXPECT_EQ(stars, GetParam().expected_lines);
    EXPECT_EQ(system.open_files(), 0);
  }
}

// 100 bytes are two records and 12 bytes over, which are dropped without a failure. Below 44 bytes
// the first read already falls short, so the result is failure 100 and not a count of 0.
INSTANTIATE_TEST_SUITE_P(Bytes, ZoneFileSize,
                         testing::Values(size_case{0, 100, 0}, size_case{1, 100, 0},
                                         size_case{43, 100, 0}, size_case{44, 0, 1},
                                         size_case{100, 0, 2}, size_case{132, 0, 3}),
                         [](const testing::TestParamInfo<size_case>& info) {
                           return case_name_of(static_cast<long long>(info.param.zone_bytes)) +
                                  "_bytes";
                         });

TEST(Conversion, ExistenceTestRefusesDirectoriesAndMissingNames) {
  test_system system;
  system.add_file("z001", "");
  system.add_file("z002", "").directory = true;
  EXPECT_TRUE(zone_file_exists(system, "z001"));
  EXPECT_FALSE(zone_file_exists(system, "z002"));
  EXPECT_FALSE(zone_file_exists(system, "z003"));
  EXPECT_EQ(system.operations, 0);
}

TEST(Conversion, EmptiesALongerConvertedFile) {
  test_system system;
  system.add_file("z007", records(1));
  // The new text has 127 bytes, so without emptying, 873 old bytes would stay behind it.
  system.add_file("qzc007", std::string(1000, 'x'));
  EXPECT_EQ(failure_of(system, "z007", "qzc007"), 0);
  EXPECT_EQ(system.contents("qzc007"), lines(1));
}

TEST(Conversion, ReadsOneRecordPerRequestAndWritesWholeBlocks) {
  test_system system;
  system.add_file("z007", records(5));
  ASSERT_EQ(failure_of(system, "z007", "qzc007"), 0);
  // 5 lines of 127 bytes: four blocks of 128, then the rest at the close.
  std::vector<std::string> expected = {"open z007", "create qzc007"};
  // Record 1 leaves 127 bytes waiting, one short of a block. Record 2 makes them 254, of which 128
  // are written and 126 wait; record 5 makes them 251 and leaves 123 for the close. The size test
  // comes after the write, so the order of the entries matters.
  for (int record = 1; record <= 5; ++record) {
    expected.push_back("read file z007");
    if (record >= 2) expected.push_back("write file qzc007");
    expected.push_back("size z007");
  }
  expected.insert(expected.end(), {"write file qzc007", "close qzc007", "close z007"});
  EXPECT_EQ(system.log, expected);
}

TEST(Conversion, ZoneOnDiskIsReadAtItsPositionAndOthersByPlainReads) {
  for (file_kind kind : {file_kind::disk, file_kind::pipe, file_kind::character_device}) {
    test_system system;
    system.add_file("z007", records(3)).kind = kind;
    EXPECT_EQ(failure_of(system, "z007", "qzc007"), 0);
    EXPECT_EQ(system.contents("qzc007"), lines(3));
    // A pipe or a device has no position to read at, so the count must stay 0 there while the
    // lines come out the same.
    EXPECT_EQ(system.reads_at_position, kind == file_kind::disk ? 3 : 0);
  }
}

TEST(Conversion, CharacterDeviceGetsEveryLineAtOnce) {
  test_system system;
  system.add_file("z007", records(2));
  system.add_file("/dev/tty", "").kind = file_kind::character_device;
  ASSERT_EQ(failure_of(system, "z007", "/dev/tty"), 0);
  EXPECT_EQ(std::count(system.log.begin(), system.log.end(), "write file /dev/tty"), 2);
  EXPECT_EQ(system.contents("/dev/tty"), lines(2));
}

TEST(Conversion, ConvertedFileOfUnknownKindIs105AndClosedAgain) {
  test_system system;
  system.add_file("z007", records(1));
  system.add_file("odd", "").kind = file_kind::unknown;
  EXPECT_EQ(failure_of(system, "z007", "odd"), 105);
  EXPECT_EQ(system.open_files(), 1);  // the zone file, left to the system
  // The kind is examined before the first record is read.
  EXPECT_EQ(std::count(system.log.begin(), system.log.end(), "read file z007"), 0);
}

TEST(Conversion, ZoneFileAsItsOwnConvertedFileIsRefusedUntouched) {
  test_system system;
  system.add_file("z007", records(2));
  // Opening a converted file empties it, so the refusal must come before that or the records would
  // be lost.
  EXPECT_EQ(failure_of(system, "z007", "z007"), 32);
  EXPECT_EQ(system.contents("z007"), records(2));
}

TEST(Conversion, FailedBlockLeavesWholeBlocksOfCorrectLines) {
  test_system system;
  system.add_file("z007", records(6));
  // The third block fails, so two stand: 256 bytes, or two lines and the first 2 bytes of the
  // third.
  system.failures = {{{"write file qzc007", 3}, 112}};
  EXPECT_EQ(failure_of(system, "z007", "qzc007"), 112);
  EXPECT_EQ(system.contents("qzc007"), lines(6).substr(0, 256));
}

// Another program changes the zone file while it is converted: just before
// the operation at it gives the zone file the length new_length.
struct change_case {
  const char* what;
  test_system::operation_key at;
  std::size_t new_length;
  int32_t expected_failure;
  int expected_lines;
};

class ZoneFileChangedMeanwhile : public testing::TestWithParam<change_case> {};

TEST_P(ZoneFileChangedMeanwhile, EndsAsTheSizeAtEachTestSays) {
  const change_case& c = GetParam();
  test_system system;
  system.add_file("z007", records(8).substr(0, 3 * 44));
  // Called before each operation, but acts only at c.at. The new bytes are cut from the same eight
  // records, so lines(n) stays the right text for the first n.
  system.before_operation = [&c](test_system& s, const test_system::operation_key& operation) {
    if (operation == c.at) s.files["z007"]->bytes = records(8).substr(0, c.new_length);
  };
  int32_t stars = -1;
  EXPECT_EQ(failure_of(system, "z007", "qzc007", &stars), c.expected_failure) << c.what;
  if (c.expected_failure == 0) {
    EXPECT_EQ(stars, c.expected_lines) << c.what;
    EXPECT_EQ(system.contents("qzc007"), lines(c.expected_lines)) << c.what;
  } else {
    // Only whole blocks of the lines before the short read reached the file.
    EXPECT_EQ(system.contents("qzc007"),
              lines(c.expected_lines).substr(0, 128 * (c.expected_lines * 127 / 128)))
        << c.what;
  }
  // Shows that the change took place and that the conversion left the zone file alone.
  EXPECT_EQ(system.contents("z007").size(), c.new_length) << c.what;
}

// Occurrences count from 1, and size test n follows read n: at first_size the position is 44, at
// second_size 88.
const test_system::operation_key first_read{"read file z007", 1};
const test_system::operation_key second_read{"read file z007", 2};
const test_system::operation_key first_size{"size z007", 1};
const test_system::operation_key second_size{"size z007", 2};
const test_system::operation_key third_size{"size z007", 3};  // the last of 3 records

// With 175 bytes at third_size, 43 remain after position 132, too few for a record, so the loop
// ends. With 54 bytes at second_size the position 88 lies past the end, which also ends it
// normally. A cut after the size test fails instead: at second_read 74 bytes remain, and the read
// at 44 gets only 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZoneFileChangedMeanwhile,
    testing::Values(
        change_case{"appended before the first size test", first_size, 8 * 44, 0, 8},
        change_case{"appended by a partial record only", third_size, 3 * 44 + 43, 0, 3},
        change_case{"appended before the last size test", third_size, 5 * 44, 0, 5},
        change_case{"cut to one record before the first size test", first_size, 44, 0, 1},
        change_case{"cut to a partial second record before the first size test", first_size,
                    44 + 30, 0, 1},
        change_case{"cut below the position: the loop ends", second_size, 44 + 10, 0, 2},
        change_case{"cut to a partial record after the size test: short read", second_read, 44 + 30,
                    100, 1},
        change_case{"emptied before the first read", first_read, 0, 100, 0}),
    [](const testing::TestParamInfo<change_case>& info) { return case_name_of(info.param.what); });

}  // namespace
