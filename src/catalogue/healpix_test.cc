// HPX29 on every build: the boundary table's recorded indexes, which the
// Windows programs check under wine as Linux does.
#include "catalogue/healpix.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "catalogue/rounded_sine_cosine.h"
#include "healpix_boundary_cases.h"

namespace {

TEST(Healpix, BoundaryStarsHaveTheRecordedIndexes) {
  for (const healpix_case& c : healpix_boundary_cases) {
    EXPECT_EQ(nested_index_29(c.ra_mas, c.dec_mas), c.index) << c.name;
  }
}

// The angles come from the mas in whole steps as documented: the circle
// reduced as an integer, so a full turn more or less is the same angle.
TEST(Healpix, AnglesFromTheStoredMilliarcseconds) {
  const healpix_angles pole = healpix_angles_of(0, -324000000);
  EXPECT_EQ(pole.theta, 3.141592653589793);
  EXPECT_EQ(healpix_angles_of(0, 324000000).theta, 0.0);
  const healpix_angles turned = healpix_angles_of(1296000000 + 5, 0);
  EXPECT_EQ(turned.phi, healpix_angles_of(5, 0).phi);
  EXPECT_EQ(healpix_angles_of(-1, 0).phi, 1295999999 / 3600000.0 * (3.141592653589793 / 180));
}

// A guess at the cosine anywhere within the margin gives the index of the
// rounded cosine: the stars that lie within a guess's error of a pixel's
// edge (some in a thousand of these) are computed from the cosine itself.
TEST(Healpix, AGuessAtTheCosineNeverMovesTheIndex) {
  uint64_t state = 12345;
  auto next = [&state](uint64_t range) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int64_t>((state >> 16) % range);
  };
  for (int star = 0; star < 100000; ++star) {
    const auto ra = static_cast<int32_t>(next(1296000000));
    const auto dec = static_cast<int32_t>(next(648000001) - 324000000);
    const healpix_angles angles = healpix_angles_of(ra, dec);
    const double cosine = rounded_sine_cosine(angles.theta).cosine;
    const int64_t index = nested_index_29_guided(angles, cosine);
    for (const double off : {-0.75, -0.5, -0.25, 0.25, 0.5, 0.75}) {
      ASSERT_EQ(nested_index_29_guided(angles, cosine + off * cosine_guess_margin), index)
          << ra << " " << dec << " " << off;
    }
    ASSERT_EQ(nested_index_29(ra, dec), index) << ra << " " << dec;
  }
}

}  // namespace
