#include "catalogue/correction.h"

#include <cfenv>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "catalogue/x87.h"
#include "correction_witnesses.h"
#include "narrow_precision_mode.h"
#include "test_case_names.h"

namespace {

int32_t corrected(int32_t declination, int32_t right_ascension) {
  star_record record{};
  record.f2 = declination;
  record.f12 = right_ascension;
  correct_star_record(record);
  return record.f12;
}

TEST(Correction, DegreeConstantIsTheTenBytesOfTheExtendedFormat) {
  const unsigned char bytes[10] = {0xAE, 0xC8, 0xE9, 0x94, 0x12, 0x35, 0xFA, 0x8E, 0xF9, 0x3F};
  long double from_bytes = 0;
  std::memcpy(&from_bytes, bytes, sizeof bytes);
  long double literal = degree_in_radians;
  EXPECT_EQ(std::memcmp(&literal, bytes, sizeof bytes), 0);
  EXPECT_EQ(from_bytes, literal);
}

TEST(Correction, ModeSetterRestoresRoundToNearestExtendedMode) {
  enter_narrow_precision_mode();
  ASSERT_FALSE(in_extended_precision_mode());
  ASSERT_EQ(std::fegetround(), FE_DOWNWARD);
  ASSERT_EQ(corrected(162000000, -10000), -7072) << "the other mode makes no difference";
  set_extended_precision_mode();
  EXPECT_TRUE(in_extended_precision_mode());
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  // The value that needs a 64-bit significand and rounding to nearest.
  EXPECT_EQ(corrected(162000000, 1516921475), 1072625461);
  EXPECT_EQ(corrected(162000000, -10000), -7071);
}

struct correction_case {
  int32_t declination;
  int32_t right_ascension;
  int32_t expected;
};

class CorrectedValue : public testing::TestWithParam<correction_case> {};

TEST_P(CorrectedValue, IsFieldTwelveTimesCosineOfDeclination) {
  const correction_case& c = GetParam();
  EXPECT_EQ(corrected(c.declination, c.right_ascension), c.expected)
      << "declination " << c.declination << ", field 12 " << c.right_ascension;
}

constexpr int32_t min32 = INT32_MIN;
constexpr int32_t max32 = INT32_MAX;

INSTANTIATE_TEST_SUITE_P(
    Angles, CorrectedValue,
    testing::Values(
        // 0 degrees: the cosine is exactly 1.
        correction_case{0, 10000, 10000}, correction_case{0, max32, max32},
        correction_case{0, min32, min32}, correction_case{0, -1, -1},
        // 45 degrees: negative products round to nearest too.
        correction_case{162000000, 10000, 7071}, correction_case{162000000, -10000, -7071},
        // 60 degrees: the angle is the double just above pi/3, whose cosine
        // lies just below one half.
        correction_case{216000000, 5, 2}, correction_case{216000000, 7, 3},
        correction_case{216000000, -5, -2},
        // A product 4.6e-8 below a half-integer: a double cosine rounds it up.
        correction_case{162000000, 1516921475, 1072625461},
        // 90 degrees either way.
        correction_case{324000000, max32, 0}, correction_case{-324000000, min32, 0},
        correction_case{324000000, 10000, 0},
        // 180 degrees: minus field 12, and -2^31 wraps back to itself.
        correction_case{648000000, 10000, -10000}, correction_case{648000000, max32, -max32},
        correction_case{648000000, min32, min32},
        // The extreme declination fields, about 10.41 radians either way.
        correction_case{max32, 10000, -5516}, correction_case{min32, 10000, -5516}),
    [](const testing::TestParamInfo<correction_case>& info) {
      return "Declination" + case_name_of(info.param.declination) + "_Field12_" +
             case_name_of(info.param.right_ascension);
    });

// Products near a half-integer, where a computation close to this one (the
// multiply and divide swapped, a double cosine, a double product, ...) gives
// another value. The expected values come from an exact model of the steps.
TEST(Correction, MatchesTheModelOnEveryWitness) {
  for (const correction_witness& w : correction_witnesses) {
    EXPECT_EQ(corrected(w.declination, w.field_12), w.expected)
        << "declination " << w.declination << ", field 12 " << w.field_12
        << ", the witness of: " << w.tells_apart;
  }
}

TEST(Correction, RoundsTiesToEven) {
  EXPECT_EQ(round_to_corrected_value(2.5L), 2);
  EXPECT_EQ(round_to_corrected_value(3.5L), 4);
  EXPECT_EQ(round_to_corrected_value(-2.5L), -2);
  EXPECT_EQ(round_to_corrected_value(-3.5L), -4);
  EXPECT_EQ(round_to_corrected_value(2.5000000001L), 3);
  EXPECT_EQ(round_to_corrected_value(2147483648.0L), min32);
}

TEST(Correction, ChangesNothingButFieldTwelve) {
  star_record record;
  std::memset(&record, 0x5A, sizeof record);
  star_record before = record;
  correct_star_record(record);
  before.f12 = record.f12;
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
}

}  // namespace
