// A star's nested HEALPix index at order 29 (nside 2^29, 12 * 4^29
// pixels), as HPX29 holds it, computed in double arithmetic alone, so
// that every build gives the same index.
#pragma once

#include <cstdint>

constexpr int healpix_order = 29;
constexpr int64_t healpix_nside = int64_t{1} << healpix_order;

// HPX29's value where the declination lies beyond +-90 degrees.
constexpr int64_t no_healpix_index = -1;

// The angles the index is taken from, in radians: theta, the colatitude,
// from 0 at the north pole to pi at the south one, and phi, the right
// ascension, from 0 up to 2 pi.
struct healpix_angles {
  double theta;
  double phi;
};

// RA and DEC in degrees from the stored milliarcseconds, each one double
// operation after the integers: RA reduced into [0, 1296000000) mas as an
// integer, then / 3600000.0; DEC / 3600000.0 as it is.
double right_ascension_degrees(int32_t ra_mas);
double declination_degrees(int32_t dec_mas);

// From the stored milliarcseconds, each step one double operation:
// RA reduced into [0, 1296000000) mas as an integer, then RA = mas /
// 3600000.0 and DEC = mas / 3600000.0 in degrees; theta = (90.0 - DEC) *
// (pi / 180) and phi = RA * (pi / 180), pi / 180 the double nearest to it.
healpix_angles healpix_angles_of(int32_t ra_mas, int32_t dec_mas);

// The nested index of the pixel holding (theta, phi): theta from 0 to pi,
// phi from 0 up to, not including, 2 pi.
int64_t nested_index_29_of_angles(healpix_angles angles);

// How far a cosine_guess may lie from cos(theta) rounded to the nearest
// double: 2^-40, some thousand times any maths library's error.
constexpr double cosine_guess_margin = 1.0 / (1LL << 40);

// nested_index_29_of_angles from a guess at cos(theta) within
// cosine_guess_margin of it; the same index whatever the guess.
int64_t nested_index_29_guided(healpix_angles angles, double cosine_guess);

// HPX29: no_healpix_index where |dec_mas| > 324000000, else the nested
// index of healpix_angles_of(ra_mas, dec_mas).
int64_t nested_index_29(int32_t ra_mas, int32_t dec_mas);
