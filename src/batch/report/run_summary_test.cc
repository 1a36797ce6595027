/*
 * Checks the texts that end a run against exact expected strings: the compact zone list, the
 * summary line and the report table. The zone list is also read back through the command line's
 * own parser, so writer and reader are held to the same syntax. The summary and table tests share
 * a small builder of outcomes.
 */
#include "batch/report/run_summary.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/command_line/zone_list.h"
#include "batch/report/report_table.h"

namespace {

// Whatever the list, a command line takes it back as the same zones in
// the same order.
TEST(RunSummary, ZoneListsAreRangesOnlyWhereTheyGiveTheSameZonesBack) {
  struct list_case {
    std::vector<int32_t> zones;
    std::string list;
  };
  // The cases sit around the threshold of three: two neighbours stay apart, three or more join.
  // The last one puts the greatest int32_t at the end of a range, where both writing and reading
  // must manage without going past it.
  const list_case cases[] = {
      {{17}, "17"},
      {{17, 18}, "17,18"},
      {{17, 18, 19, 20, 42}, "17-20,42"},
      {{5, 4, 3}, "5,4,3"},          // downward runs stay as they are
      {{3, 4, 5, 1, 2}, "3-5,1,2"},  // a run ends where the order turns
      {{1, 3, 4, 5, 7, 8, 9, 10}, "1,3-5,7-10"},
      {{INT32_MAX - 2, INT32_MAX - 1, INT32_MAX}, "2147483645-2147483647"},
  };
  for (const list_case& c : cases) {
    std::string list = pasteable_zone_list(c.zones);
    EXPECT_EQ(list, c.list);
    // A fresh list for each case, since zones added earlier would otherwise be compared too.
    zone_list read("in/");
    EXPECT_EQ(read.add(list), listing::added) << list;
    EXPECT_EQ(read.zones(), c.zones) << list;
  }
}

// Sets only what the summary line reads; the table test fills in names and reason itself.
zone_outcome outcome(int32_t zone, zone_status status, uint64_t stars = 0) {
  zone_outcome made;
  made.zone = zone;
  made.status = status;
  made.stars = stars;
  return made;
}

TEST(RunSummary, LineCountsTheZonesAndListsThoseNotConverted) {
  using enum zone_status;
  struct summary_case {
    std::vector<zone_outcome> outcomes;
    bool dry_run;
    std::string line;
  };
  // In the case of six zones, failed, refused and missing zones merge into the one range 3-6, and
  // the skipped zone still counts in the total of 6.
  const summary_case cases[] = {
      {{outcome(1, converted, 5), outcome(2, converted, 7)},
       false,
       "zoneconv: all 2 zones converted, 12 stars\n"},
      {{outcome(7, converted, 1)}, false, "zoneconv: 1 zone converted, 1 star\n"},
      {{outcome(7, missing)},
       false,
       "zoneconv: 0 of 1 zone converted, 0 stars; not converted: 7\n"},
      {{outcome(1, converted, 5), outcome(2, skipped), outcome(3, failed), outcome(4, refused),
        outcome(5, missing), outcome(6, missing)},
       false,
       "zoneconv: 1 of 6 zones converted, 5 stars, 1 skipped; not converted: 3-6\n"},
      {{outcome(1, skipped), outcome(2, skipped)},
       false,
       "zoneconv: nothing to do: all 2 zones already converted\n"},
      {{outcome(1, skipped), outcome(2, converted, 3)},
       true,
       "zoneconv: dry run, nothing written: 1 of 2 zones to convert, 3 stars, 1 to skip\n"},
  };
  for (const summary_case& c : cases) EXPECT_EQ(summary_line(c.outcomes, c.dry_run), c.line);
}

TEST(ReportTable, EachZoneIsOneLineWhateverItsNamesHold) {
  // The name holds one backslash, which the table must double; otherwise a backslash followed by t
  // in a name would read the same as an escaped tab.
  zone_outcome done = outcome(7, zone_status::converted, 12);
  done.zone_file = "in/z007";
  done.converted_file = "out\\x/007";
  zone_outcome odd = outcome(8, zone_status::failed);
  odd.zone_file = "in\tnew\nline\r/z008";
  // Not a literal, which the 32-bit mingw g++ takes for an overlapping copy.
  odd.converted_file = std::string(1, '-');
  // The reason repeats the raw zone file name, so a tab or line end in it would break the row
  // unless this column is escaped as well.
  odd.reason = odd.zone_file + ": Permission denied";
  EXPECT_EQ(
      report_table({done, odd}),
      "zone\tzone_file\tconverted_file\tstars\tstatus\treason\n"
      "7\tin/z007\tout\\\\x/007\t12\tconverted\t\n"
      "8\tin\\tnew\\nline\\r/z008\t-\t\tfailed\tin\\tnew\\nline\\r/z008: Permission denied\n");
}

}  // namespace
