// HPX29 on every build: the boundary table's recorded indexes, which the
// Windows programs check under wine as Linux does.
#include "catalogue/healpix.h"

#include <gtest/gtest.h>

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

}  // namespace
