// What a zone's destination leaves once it ends: committed, its rows where
// they go; aborted, or ended without a commit, no file made for the zone
// and the earlier converted file as it was, and nothing done twice.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/output/converted_file_destination.h"
#include "batch/table/catalogue_table.h"
#include "batch/table/table_piece_destination.h"
#include "platform/test_system.h"

namespace {

enum class ending { commit, abort, abort_then_end, end_only };

struct ending_case {
  const char* name;
  ending how;
};

const ending_case endings[] = {{"committed", ending::commit},
                               {"aborted", ending::abort},
                               {"aborted and ended", ending::abort_then_end},
                               {"ended uncommitted", ending::end_only}};

// Begins the destination, writes rows into it and ends it as asked;
// the result a commit gave, and the log's length after the abort.
zone_result write_and_end(test_system& system, row_destination& to, ending how,
                          std::size_t& log_after_abort) {
  EXPECT_TRUE(to.begin().ok());
  EXPECT_FALSE(to.write("the rows", 8));
  zone_result result;
  if (how == ending::commit) {
    EXPECT_TRUE(to.commit({.bytes = 8, .data_sum = 0, .zone_file_bytes = 44}, result).ok());
  }
  if (how == ending::abort || how == ending::abort_then_end) to.abort();
  log_after_abort = system.log.size();
  if (how == ending::abort_then_end) to.abort();
  return result;
}

TEST(RowDestinations, ConvertedFileTakesTheNameOnlyWhenCommitted) {
  for (const ending_case& c : endings) {
    SCOPED_TRACE(c.name);
    test_system system;
    system.add_file("qzc007", "an earlier conversion");
    std::size_t log_after_abort = 0;
    {
      converted_file_destination to(system, "qzc007", {}, no_file, 0, true);
      (void)write_and_end(system, to, c.how, log_after_abort);
    }
    EXPECT_EQ(system.contents("qzc007"),
              c.how == ending::commit ? "the rows" : "an earlier conversion");
    EXPECT_EQ(system.files.size(), 1u) << "a new file is left";
    EXPECT_EQ(system.open_files(), 0);
    if (c.how != ending::commit && c.how != ending::end_only) {
      EXPECT_EQ(system.log.size(), log_after_abort) << "done again after the abort";
    }
  }
}

TEST(RowDestinations, TablePieceIsTheZonesWhenCommittedAndElseRemoved) {
  for (const ending_case& c : endings) {
    SCOPED_TRACE(c.name);
    test_system system;
    std::size_t log_after_abort = 0;
    zone_result result;
    {
      table_piece_destination to(system, "cat.csv", no_file, 3, no_file);
      result = write_and_end(system, to, c.how, log_after_abort);
    }
    const zone_piece& piece = result.piece;
    if (c.how == ending::commit) {
      EXPECT_EQ(system.contents(piece.name), "the rows");
      EXPECT_EQ(piece.slot, 3);
      EXPECT_EQ(piece.bytes, 8u);
      EXPECT_EQ(piece.zone_file_bytes, 44u);
      EXPECT_EQ(system.open_files(), 1) << "the piece is open until appended";
      remove_piece(system, no_file, result.piece);
    } else {
      EXPECT_EQ(piece.name, "");
      if (c.how != ending::end_only) {
        EXPECT_EQ(system.log.size(), log_after_abort) << "done again after the abort";
      }
    }
    EXPECT_TRUE(system.files.empty()) << "a piece is left";
    EXPECT_EQ(system.open_files(), 0);
  }
}

// The names a table and a replacement were made with are theirs: the
// strings they came from may change or go at once.
TEST(RowDestinations, TableAndReplacementKeepTheNamesTheyWereGiven) {
  test_system system;
  std::vector<zone_task> no_zones;
  std::string table = "tables/cat.csv";
  std::string part = "tables/";
  std::string converted = "out/qzc007";
  {
    catalogue_table made(system, table, output_format::csv, no_file, part, true);
    converted_file_replacement replacement(system, converted, no_file, 0);
    table = "tables/other.csv";
    part = "elsewhere/";
    converted = "out/qzc008";
    ASSERT_TRUE(made.begin({}).ok());
    table_end ended = made.end(true, no_zones);
    EXPECT_TRUE(ended.written) << ended.failure.message();
    ASSERT_TRUE(replacement.hold_name().done());
    ASSERT_TRUE(replacement.create_beside().done());
    ASSERT_TRUE(replacement.replace(true).done());
  }
  std::vector<std::string> names;
  for (const auto& [name, file] : system.files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"out/qzc007", "tables/cat.csv"}));
  EXPECT_EQ(std::count(system.log.begin(), system.log.end(), "flush directory tables/"), 1);
}

}  // namespace
