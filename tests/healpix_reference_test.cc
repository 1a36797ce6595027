// HPX29 against Debian's HEALPix C++ library, the reference it must equal
// star for star: T_Healpix_Base<int64>(29, NEST).ang2pix of the same
// double angles. Linux only; the library is never the program's.
#include <healpix_base.h>
#include <pointing.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include <gtest/gtest.h>

#include "catalogue/healpix.h"
#include "catalogue/rounded_sine_cosine.h"
#include "healpix_boundary_cases.h"
#include "synthetic_records.h"

namespace {

const T_Healpix_Base<int64> reference(healpix_order, NEST);

int64_t library_index(healpix_angles angles) {
  return reference.ang2pix(pointing(angles.theta, angles.phi));
}

// The angles as the documentation defines them, written out apart from
// healpix_angles_of.
healpix_angles defined_angles(int32_t ra_mas, int32_t dec_mas) {
  const int64_t circle = 1296000000;
  const int64_t ra = ((ra_mas % circle) + circle) % circle;
  const double radians_per_degree = M_PI / 180;
  return {(90.0 - dec_mas / 3600000.0) * radians_per_degree,
          static_cast<double>(ra) / 3600000.0 * radians_per_degree};
}

int64_t library_index(int32_t ra_mas, int32_t dec_mas) {
  if (dec_mas > 324000000 || dec_mas < -324000000) return no_healpix_index;
  return library_index(defined_angles(ra_mas, dec_mas));
}

// Where a last-bit difference in cos(theta) could change the index: the
// library's index of the neighbouring cosines (outside the polar caps'
// sine branch).
bool one_ulp_would_part(healpix_angles angles) {
  if (angles.theta < 0.01 || angles.theta > 3.14159 - 0.01) return false;
  const double z = std::cos(angles.theta);
  const int64_t index = reference.zphi2pix(z, angles.phi);
  return reference.zphi2pix(std::nextafter(z, 2.0), angles.phi) != index ||
         reference.zphi2pix(std::nextafter(z, -2.0), angles.phi) != index;
}

// Counts what it saw, for the record of where the two could part.
struct comparison {
  int64_t stars = 0;
  int64_t different_cosines = 0;
  int64_t fragile = 0;
  void check(int32_t ra_mas, int32_t dec_mas) {
    ++stars;
    ASSERT_EQ(nested_index_29(ra_mas, dec_mas), library_index(ra_mas, dec_mas))
        << "RA " << ra_mas << " mas, DEC " << dec_mas << " mas";
    if (dec_mas > 324000000 || dec_mas < -324000000) return;
    const healpix_angles angles = defined_angles(ra_mas, dec_mas);
    if (rounded_sine_cosine(angles.theta).cosine != std::cos(angles.theta)) ++different_cosines;
    if (one_ulp_would_part(angles)) ++fragile;
  }
  void say(const char* what) const {
    std::printf(
        "%s: %lld stars, %lld cosines other than libm's, %lld a last bit from another index\n",
        what, static_cast<long long>(stars), static_cast<long long>(different_cosines),
        static_cast<long long>(fragile));
  }
};

int32_t field_value(const unsigned char* record, int field) {
  const column& c = columns[static_cast<std::size_t>(field - 1)];
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(record[c.offset + i]) << (8 * i);
  return static_cast<int32_t>(value);
}

TEST(HealpixReference, BoundaryTableIsTheLibrarys) {
  for (const healpix_case& c : healpix_boundary_cases) {
    EXPECT_EQ(library_index(c.ra_mas, c.dec_mas), c.index) << c.name;
    EXPECT_EQ(nested_index_29(c.ra_mas, c.dec_mas), c.index) << c.name;
  }
}

// Fields 1 and 2 as RA and DEC: catalogue-like zones (RA small, DEC over
// the whole sky), full-range records (any RA, DEC mostly past the poles)
// and the edge records.
TEST(HealpixReference, SyntheticZonesGiveTheLibrarysIndexes) {
  comparison seen;
  unsigned char record[44];
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    random_source random{seed};
    for (int64_t number = 0; number < 100000; ++number) {
      make_record(random, number, record);
      ASSERT_NO_FATAL_FAILURE(seen.check(field_value(record, 1), field_value(record, 2)));
      make_full_range_record(random, record);
      ASSERT_NO_FATAL_FAILURE(seen.check(field_value(record, 1), field_value(record, 2)));
    }
  }
  random_source random{7};
  for (int64_t number = 0; number < 3000; ++number) {
    make_edge_record(random, number, record);
    ASSERT_NO_FATAL_FAILURE(seen.check(field_value(record, 1), field_value(record, 2)));
  }
  seen.say("synthetic zones");
}

// Stars spread evenly over the sphere, to the mas: RA uniform, sin(DEC)
// uniform; and a band of every mas around the belt's edge and the poles.
TEST(HealpixReference, StarsOverTheWholeSphereGiveTheLibrarysIndexes) {
  comparison seen;
  random_source random{2027};
  for (int i = 0; i < 1000000; ++i) {
    const double unit = static_cast<double>(random.next() >> 11) * 0x1p-53;
    const double dec = std::asin(2 * unit - 1) * (180 / M_PI);
    const auto dec_mas = static_cast<int32_t>(std::lround(dec * 3600000));
    const auto ra_mas = static_cast<int32_t>(random.between(0, 1295999999));
    ASSERT_NO_FATAL_FAILURE(seen.check(ra_mas, dec_mas));
  }
  for (int32_t offset = -20000; offset <= 20000; ++offset) {
    const auto ra_mas = static_cast<int32_t>(random.between(0, 1295999999));
    ASSERT_NO_FATAL_FAILURE(seen.check(ra_mas, 150517133 + offset));
    ASSERT_NO_FATAL_FAILURE(seen.check(ra_mas, -150517133 - offset));
    ASSERT_NO_FATAL_FAILURE(seen.check(ra_mas, 324000000 - 20000 - offset));
    ASSERT_NO_FATAL_FAILURE(seen.check(ra_mas, -324000000 + 20000 + offset));
  }
  seen.say("whole sphere");
}

}  // namespace
