#include "batch/zone_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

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
    std::vector<int32_t> zones;
    for (const std::string& word : c.words) ASSERT_TRUE(add_zone_list(word, zones)) << word;
    EXPECT_EQ(zones, c.zones) << c.words[0];
  }
}

TEST(ZoneList, RefusesWhatIsNoListAndKeepsTheZonesBefore) {
  for (const char* word : {"",    "0",  "-5", "+5",         "x10",          "$10",  "7a",
                           "1.5", "1-", "-3", "5-3",        "1--3",         "1,,2", "1,",
                           ",1",  " 1", "1 ", "2147483648", "1-2147483648", "0-5",  "1-100001"}) {
    std::vector<int32_t> zones = {4};
    EXPECT_FALSE(add_zone_list(word, zones)) << word;
    EXPECT_EQ(zones, std::vector<int32_t>{4}) << word;
  }
}

TEST(ZoneList, RefusesMoreZonesThanAnyCatalogueHolds) {
  std::vector<int32_t> zones;
  EXPECT_TRUE(add_zone_list("1-100000", zones));
  EXPECT_FALSE(add_zone_list("200000", zones));
  EXPECT_EQ(zones.size(), most_listed_zones);
}

}  // namespace
