/*
 * Checks zone_list by adding words to fresh lists that read numbered zones from "in/", then
 * comparing the zones and their file names. One test covers words that are accepted, one words
 * that are refused, and one the limit on the number of zones. After a refusal they check that the
 * list is as it was before the word. No same_file test is given, so two names are one file only
 * when they are spelled alike.
 */
#include "batch/command_line/zone_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The words are added in turn to one list; zones and zone_files are what it must then hold, index
// by index.
struct list_case {
  std::vector<std::string> words;
  std::vector<int32_t> zones;
  std::vector<std::string> zone_files;
};

// In "5", "1,5", "2-3" the second 5 adds nothing and the first keeps its place, giving 5, 1, 2, 3.
// File names get at least three digits: 7 becomes in/z007 and 1000 becomes in/z1000.
TEST(ZoneList, ReadsNumbersRangesAndZoneFilesInTheirOrderEachZoneOnce) {
  for (const list_case& c : {
           list_case{{"7"}, {7}, {"in/z007"}},
           list_case{{"1-4"}, {1, 2, 3, 4}, {"in/z001", "in/z002", "in/z003", "in/z004"}},
           list_case{{"3-3"}, {3}, {"in/z003"}},
           list_case{
               {"9,2-3,1000"}, {9, 2, 3, 1000}, {"in/z009", "in/z002", "in/z003", "in/z1000"}},
           list_case{
               {"5", "1,5", "2-3"}, {5, 1, 2, 3}, {"in/z005", "in/z001", "in/z002", "in/z003"}},
           list_case{{"007"}, {7}, {"in/z007"}},
           list_case{{"2147483647"}, {2147483647}, {"in/z2147483647"}},
           // Zone files by name: the digits after the last z.
           list_case{{"zones/z001", "z7", "/d/zz/z0042"},
                     {1, 7, 42},
                     {"zones/z001", "z7", "/d/zz/z0042"}},
           // The same zone file again is the same zone; by number too.
           list_case{{"in/z007", "7", "in/z007"}, {7}, {"in/z007"}},
       }) {
    zone_list list("in/");
    for (const std::string& word : c.words) ASSERT_EQ(list.add(word), listing::added) << word;
    EXPECT_EQ(list.zones(), c.zones) << c.words[0];
    EXPECT_EQ(list.zone_files(), c.zone_files) << c.words[0];
  }
}

TEST(ZoneList, RefusesWhatIsNoListAndKeepsTheZonesBefore) {
  struct refusal {
    const char* word;
    listing why;
  };
  // "zones/z0" is not_a_list and not zone_zero: as a file name it has no valid zone, so it is read
  // as a list item, which must begin with a digit. "1,9-8" adds zone 1 before its range fails, so
  // it also tests the taking back.
  for (const refusal& r : {
           refusal{"", listing::not_a_list},
           refusal{"0", listing::zone_zero},
           refusal{"000", listing::zone_zero},
           refusal{"-5", listing::not_a_list},
           refusal{"+5", listing::not_a_list},
           refusal{"x10", listing::not_a_list},
           refusal{"$10", listing::not_a_list},
           refusal{"7a", listing::not_a_list},
           refusal{"1.5", listing::not_a_list},
           refusal{"1-", listing::not_a_list},
           refusal{"5-3", listing::range_downward},
           refusal{"1,9-8", listing::range_downward},
           refusal{"1,,2", listing::not_a_list},
           refusal{"1,", listing::not_a_list},
           refusal{" 1", listing::not_a_list},
           refusal{"2147483648", listing::not_a_list},
           refusal{"0-5", listing::zone_zero},
           refusal{"5-0", listing::zone_zero},
           refusal{"0-x", listing::not_a_list},
           refusal{"zones/z", listing::not_a_list},
           refusal{"zones/z0", listing::not_a_list},
           refusal{"zones/z7a", listing::not_a_list},
           refusal{"zones/Z007", listing::not_a_list},
           refusal{"z7/", listing::not_a_list},
           refusal{"z2147483648", listing::not_a_list},
           refusal{"1-100001", listing::too_many},
           // Zone 4 from another zone file: one converted file for both.
           refusal{"other/z004", listing::zone_listed_twice},
       }) {
    zone_list list("in/");
    // The name and the number mean the same file, so zone 4 is listed once, and a refused word
    // must leave just that.
    ASSERT_EQ(list.add("in/z004"), listing::added);
    ASSERT_EQ(list.add("4"), listing::added);
    EXPECT_EQ(list.add(r.word), r.why) << r.word;
    EXPECT_EQ(list.zones(), std::vector<int32_t>{4}) << r.word;
  }
  zone_list twice("in/");
  ASSERT_EQ(twice.add("b/z007"), listing::added);
  // Zone 6 is added first, then 7 would be in/z007 while b/z007 is already listed for it.
  ASSERT_EQ(twice.add("6-8"), listing::zone_listed_twice);
  EXPECT_EQ(twice.first_zone_file(), "b/z007");
  EXPECT_EQ(twice.other_zone_file(), "in/z007");
  // A range that runs down is said the right way round.
  zone_list downward("in/");
  ASSERT_EQ(downward.add("2,12-9"), listing::range_downward);
  EXPECT_EQ(downward.upward_range(), "9-12");
  // Zones of a word's good items before its bad one are taken back too,
  // and can be listed again.
  zone_list list("in/");
  EXPECT_EQ(list.add("1-3,x"), listing::not_a_list);
  EXPECT_TRUE(list.zones().empty());
  // Works only if the failed word's zones also left the map; a stale entry for 3 would point past
  // the end of the emptied vectors.
  EXPECT_EQ(list.add("3,1"), listing::added);
  EXPECT_EQ(list.zones(), (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(list.zone_files(), (std::vector<std::string>{"in/z003", "in/z001"}));
}

TEST(ZoneList, RefusesMoreZonesThanAnyCatalogueHolds) {
  zone_list list("in/");
  // Leaves room for exactly one more zone.
  EXPECT_EQ(list.add("1-99999"), listing::added);
  // The 5 is a repeat and takes no room, 200000 takes the last place and 200001 fails, so 200000
  // is taken back. The next word can then add it.
  EXPECT_EQ(list.add("5,200000-200001"), listing::too_many);
  EXPECT_EQ(list.add("5,200000"), listing::added);
  EXPECT_EQ(list.zones().size(), most_listed_zones);
  EXPECT_EQ(list.add("200001"), listing::too_many);
  EXPECT_EQ(list.add("in/z300000"), listing::too_many);
  EXPECT_EQ(list.zones().size(), most_listed_zones);
  EXPECT_EQ(list.zone_files().size(), most_listed_zones);
}

}  // namespace
