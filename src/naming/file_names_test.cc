/*
 * Checks that both names are the setting, unchanged, followed by the zone number.
 */
#include "naming/file_names.h"

#include <gtest/gtest.h>

namespace {

TEST(FileNames, ZeroFillTheZoneNumberToThreeDigits) {
  EXPECT_EQ(zone_file_name("D:\\qz\\", 7), "D:\\qz\\z007");
  EXPECT_EQ(converted_file_name("qzc", 7), "qzc007");
  EXPECT_EQ(zone_file_name("D:\\qz\\", 42), "D:\\qz\\z042");
  EXPECT_EQ(zone_file_name("p/", 100), "p/z100");
  // Three digits are the least, not the most: 1000 is neither filled nor cut.
  EXPECT_EQ(zone_file_name("D:\\qz\\", 1000), "D:\\qz\\z1000");
  EXPECT_EQ(converted_file_name("qzc", 2147483647), "qzc2147483647");
}

TEST(FileNames, KeepTheSettingsExactlyAsHeld) {
  EXPECT_EQ(zone_file_name(" D:\\data\\ ", 7), " D:\\data\\ z007");
  // No separator is put in after a setting that lacks one.
  EXPECT_EQ(zone_file_name("D:\\data", 7), "D:\\dataz007");
  EXPECT_EQ(converted_file_name("", 7), "007");
}

}  // namespace
