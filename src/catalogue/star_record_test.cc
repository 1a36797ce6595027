/*
 * Checks decode_star_record by itself: on a whole worked record, field by field, and on a record
 * of zeros with a few extreme integers.
 */
#include "catalogue/star_record.h"

#include <gtest/gtest.h>

#include "catalogue/worked_example.h"

namespace {

TEST(StarRecord, DecodesEveryFieldOfTheWorkedExample) {
  star_record r = decode_star_record(worked_example_record);
  EXPECT_EQ(r.f1, 1234567);
  EXPECT_EQ(r.f2, 162000000);
  EXPECT_EQ(r.f3, 1500);
  // The byte 0xE5 stays the stored -27; the catalogue line prints it as 100, after adding 127.
  EXPECT_EQ(r.f4, -27);
  EXPECT_EQ(r.f5, 0);
  EXPECT_EQ(r.f6, -5);
  EXPECT_EQ(r.f7, -127);
  EXPECT_EQ(r.f8, 12);
  EXPECT_EQ(r.f9, 0);
  EXPECT_EQ(r.f10, -250);
  EXPECT_EQ(r.f11, 30);
  EXPECT_EQ(r.f12, 10000);
  EXPECT_EQ(r.f13, 42);
  EXPECT_EQ(r.f14, 1);
  EXPECT_EQ(r.f15, -128);
  EXPECT_EQ(r.f16, 127);
  EXPECT_EQ(r.f17, -100);
  EXPECT_EQ(r.f18, -7654321);
  EXPECT_EQ(r.f19, 0);
  EXPECT_EQ(r.f20, -1);
  EXPECT_EQ(r.f21, 32767);
  EXPECT_EQ(r.f22, 50);
  EXPECT_EQ(r.f23, -50);
}

TEST(StarRecord, ReadsExtremeIntegersAsTwosComplement) {
  unsigned char bytes[star_record_size] = {};
  // Fields hold their low byte first, so the sign bit sits in the last byte of each.
  bytes[3] = 0x80;  // field 1: -2^31
  bytes[4] = bytes[5] = bytes[6] = 0xFF;
  bytes[7] = 0x7F;   // field 2: 2^31 - 1
  bytes[9] = 0x80;   // field 3: -32768
  bytes[12] = 0x80;  // field 6: -128
  star_record r = decode_star_record(bytes);
  EXPECT_EQ(r.f1, INT32_MIN);
  EXPECT_EQ(r.f2, INT32_MAX);
  EXPECT_EQ(r.f3, -32768);
  EXPECT_EQ(r.f6, -128);
}

}  // namespace
