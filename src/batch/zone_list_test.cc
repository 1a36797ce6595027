/*
 * Checks zone_list::add from outside, through its return value and zones(). Accepted words must
 * give the zones in first-listed order, refused ones must leave the list as it was, and the limit
 * on its size must hold exactly.
 */
#include "batch/zone_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The words go to one list in turn, so a case can repeat zones across words.
struct list_case {
  std::vector<std::string> words;
  std::vector<int32_t> zones;
};

TEST(ZoneList, ReadsNumbersAndRangesInTheirOrderEachZoneOnce) {
  for (const list_case& c : {
           list_case{{"7"}, {7}},
           list_case{{"1-4"}, {1, 2, 3, 4}},
           list_case{{"3-3"}, {3}},
           list_case{{"9,2-3,1000"}, {9, 2, 3, 1000}},
           list_case{{"5", "1,5", "2-6"}, {5, 1, 2, 3, 4, 6}},
           list_case{{"007"}, {7}},
           list_case{{"2147483647"}, {2147483647}},
           list_case{{"2147483646-2147483647"}, {2147483646, 2147483647}},
       }) {
    zone_list list;
    for (const std::string& word : c.words) ASSERT_TRUE(list.add(word)) << word;
    EXPECT_EQ(list.zones(), c.zones) << c.words[0];
  }
}

TEST(ZoneList, RefusesWhatIsNoListAndKeepsTheZonesBefore) {
  // The last word has valid numbers and fails only by its count of zones.
  for (const char* word : {"",    "0",  "-5", "+5",         "x10",          "$10",  "7a",
                           "1.5", "1-", "-3", "5-3",        "1--3",         "1,,2", "1,",
                           ",1",  " 1", "1 ", "2147483648", "1-2147483648", "0-5",  "1-100001"}) {
    zone_list list;
    ASSERT_TRUE(list.add("4"));
    EXPECT_FALSE(list.add(word)) << word;
    EXPECT_EQ(list.zones(), std::vector<int32_t>{4}) << word;
  }
  // Zones of a word's good items before its bad one are taken back too,
  // and can be listed again.
  zone_list list;
  // The second add succeeds with both zones only if the first took 1 to 3 out of the set as well
  // as the vector.
  EXPECT_FALSE(list.add("1-3,x"));
  EXPECT_TRUE(list.zones().empty());
  EXPECT_TRUE(list.add("3,1"));
  EXPECT_EQ(list.zones(), (std::vector<int32_t>{3, 1}));
}

TEST(ZoneList, RefusesMoreZonesThanAnyCatalogueHolds) {
  zone_list list;
  EXPECT_TRUE(list.add("1-99999"));
  // 5 is listed already and 200000 is the 100000th zone, so only 200001 goes over; the whole word
  // is undone, and the next line can add 200000 again.
  EXPECT_FALSE(list.add("5,200000-200001"));
  EXPECT_TRUE(list.add("5,200000"));
  EXPECT_EQ(list.zones().size(), most_listed_zones);
  EXPECT_FALSE(list.add("200001"));
  EXPECT_EQ(list.zones().size(), most_listed_zones);
}

}  // namespace
