// The program's own sine and cosine round to the nearest double on every
// build, even where the exact value lies a hair from a midpoint.
#include "catalogue/rounded_sine_cosine.h"

#include <gtest/gtest.h>

#include "sine_cosine_witnesses.h"

namespace {

TEST(RoundedSineCosine, NearestDoubleBesideMidpoints) {
  for (const sine_cosine_witness& w : sine_cosine_witnesses) {
    const sine_cosine result = rounded_sine_cosine(w.radians);
    EXPECT_EQ(result.sine, w.sine) << w.radians;
    EXPECT_EQ(result.cosine, w.cosine) << w.radians;
  }
}

// The ends of the range and the quarter turn, where the exact values are
// known: 1 and 0 at 0, and at the doubles nearest pi/2 and pi the cosine
// and sine are the omitted parts of those doubles.
TEST(RoundedSineCosine, EndsAndQuarterTurn) {
  EXPECT_EQ(rounded_sine_cosine(0.0).sine, 0.0);
  EXPECT_EQ(rounded_sine_cosine(0.0).cosine, 1.0);
  EXPECT_EQ(rounded_sine_cosine(0x1.921fb54442d18p+0).cosine, 0x1.1a62633145c07p-54);
  EXPECT_EQ(rounded_sine_cosine(0x1.921fb54442d18p+0).sine, 1.0);
  EXPECT_EQ(rounded_sine_cosine(0x1.921fb54442d18p+1).sine, 0x1.1a62633145c07p-53);
  EXPECT_EQ(rounded_sine_cosine(0x1.921fb54442d18p+1).cosine, -1.0);
}

}  // namespace
