// The nested HEALPix index as Gorski et al. (2005) define it: the sphere
// cut into 12 base faces of equal area, 4 around each pole and 4 on the
// equator, each face cut into nside x nside pixels, whose coordinates'
// bits are interleaved. Every operation is one double operation rounded to
// double (see rounded_sine_cosine.cc for how the build makes sure); the
// sine and cosine are this program's own, correctly rounded (the maths
// library's cosine only saves computing them far from a pixel's edge),
// and the square root is IEEE's, correctly rounded on every build.
#include "catalogue/healpix.h"

#include <algorithm>
#include <cmath>

#include "catalogue/rounded_sine_cosine.h"

namespace {

constexpr double radians_per_degree = 3.14159265358979323846 / 180.0;
constexpr double inverse_half_pi = 0.63661977236758134308;  // 2 / pi
constexpr double nside = static_cast<double>(healpix_nside);
constexpr int64_t last_in_face = healpix_nside - 1;

// The bits of a 29-bit number spread to the even places of a 58-bit one.
uint64_t spread_bits(uint64_t value) {
  value = (value | (value << 16)) & 0x0000FFFF0000FFFFu;
  value = (value | (value << 8)) & 0x00FF00FF00FF00FFu;
  value = (value | (value << 4)) & 0x0F0F0F0F0F0F0F0Fu;
  value = (value | (value << 2)) & 0x3333333333333333u;
  value = (value | (value << 1)) & 0x5555555555555555u;
  return value;
}

int64_t nested_index(int64_t face, int64_t x, int64_t y) {
  return (face << (2 * healpix_order)) +
         static_cast<int64_t>(spread_bits(static_cast<uint64_t>(x)) |
                              (spread_bits(static_cast<uint64_t>(y)) << 1));
}

// Near the poles 1 - |z| loses its digits: there the distance from the
// pole is taken from the sine, sin(theta) / sqrt((1 + |z|) / 3) being
// sqrt(3 (1 - |z|)).
constexpr double polar_theta = 0.01;
constexpr double south_polar_theta = 3.14159 - 0.01;

}  // namespace

double right_ascension_degrees(int32_t ra_mas) {
  constexpr int64_t circle_mas = 1296000000;
  int64_t ra_reduced = ra_mas % circle_mas;
  if (ra_reduced < 0) ra_reduced += circle_mas;
  return static_cast<double>(ra_reduced) / 3600000.0;
}

double declination_degrees(int32_t dec_mas) { return static_cast<double>(dec_mas) / 3600000.0; }

healpix_angles healpix_angles_of(int32_t ra_mas, int32_t dec_mas) {
  const double ra = right_ascension_degrees(ra_mas);
  const double dec = declination_degrees(dec_mas);
  return {(90.0 - dec) * radians_per_degree, ra * radians_per_degree};
}

namespace {

// The index of the pixel at z = cos(theta), tt the longitude in quarter
// turns (0 up to 4), sine = sin(theta) used only near_pole.
int64_t index_at(double z, double sine, bool near_pole, double tt) {
  const double z_size = std::fabs(z);
  if (z_size <= 2.0 / 3.0) {
    // The equatorial belt: the two diagonal coordinates, each counting
    // pixels along one edge direction; a face is 1 x 1 in their units.
    const double along = nside * (0.5 + tt);
    const double across = nside * (z * 0.75);
    const int64_t ascending = static_cast<int64_t>(along - across);
    const int64_t descending = static_cast<int64_t>(along + across);
    const int64_t ascending_face = ascending >> healpix_order;
    const int64_t descending_face = descending >> healpix_order;
    int64_t face = 0;
    if (ascending_face == descending_face) {
      face = ascending_face | 4;
    } else if (ascending_face < descending_face) {
      face = ascending_face;
    } else {
      face = descending_face + 8;
    }
    return nested_index(face, descending & last_in_face, last_in_face - (ascending & last_in_face));
  }

  // A polar cap: the quarter turn gives the face, the distance from the
  // pole and the place in the quarter the two coordinates.
  const int64_t quarter = std::min<int64_t>(3, static_cast<int64_t>(tt));
  const double in_quarter = tt - static_cast<double>(quarter);
  const double from_pole = near_pole ? nside * (sine / std::sqrt((1.0 + z_size) / 3.0))
                                     : nside * std::sqrt(3.0 * (1.0 - z_size));
  const int64_t ascending = std::min(last_in_face, static_cast<int64_t>(in_quarter * from_pole));
  const int64_t descending =
      std::min(last_in_face, static_cast<int64_t>((1.0 - in_quarter) * from_pole));
  if (z >= 0) {
    return nested_index(quarter, last_in_face - descending, last_in_face - ascending);
  }
  return nested_index(quarter + 8, ascending, descending);
}

}  // namespace

int64_t nested_index_29_guided(healpix_angles angles, double cosine_guess) {
  const double tt = angles.phi * inverse_half_pi;
  const bool near_pole = angles.theta < polar_theta || angles.theta > south_polar_theta;
  if (!near_pole) {
    // Away from the poles the index depends on z alone, and each of its
    // two coordinates moves one way with z (every step is monotonic): if
    // both ends of an interval that holds the rounded cosine give one
    // index, so does every z inside it. Only about 1 star in 1,000 lies
    // that close to a pixel's edge and needs the cosine itself.
    const int64_t low = index_at(cosine_guess - cosine_guess_margin, 0.0, false, tt);
    if (low == index_at(cosine_guess + cosine_guess_margin, 0.0, false, tt)) return low;
  }
  const sine_cosine trigonometry = rounded_sine_cosine(angles.theta);
  return index_at(trigonometry.cosine, trigonometry.sine, near_pole, tt);
}

int64_t nested_index_29_of_angles(healpix_angles angles) {
  // The maths library's cosine only guides: it is within a few last bits
  // of the rounded one on every system, far inside the margin, and no
  // index is taken from it that the rounded cosine would not give.
  return nested_index_29_guided(angles, std::cos(angles.theta));
}

int64_t nested_index_29(int32_t ra_mas, int32_t dec_mas) {
  constexpr int32_t pole_mas = 324000000;
  if (dec_mas > pole_mas || dec_mas < -pole_mas) return no_healpix_index;
  return nested_index_29_of_angles(healpix_angles_of(ra_mas, dec_mas));
}
