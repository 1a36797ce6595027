// Sky positions for synthetic records: a right ascension uniform in
// [0, 360) degrees and a declination whose density follows its cosine, as
// points uniform on the sphere fall, within a band of declination. Whole
// numbers only, so that a seed gives the same positions on every machine.
#pragma once

#include <algorithm>
#include <cstdint>

#include "synthetic_records.h"

// In milliarcseconds, as the record's fields hold them.
constexpr int64_t full_circle_mas = 1296000000;
constexpr int64_t pole_mas = 324000000;

// A band of declination, both ends included.
struct declination_band {
  int64_t from = -pole_mas;
  int64_t to = pole_mas;
};

// Zone n (from 1) of a catalogue of `zones` bands of equal height, zone 1
// at the south pole: a declination on a boundary lies in the zone above
// it, the north pole in the last zone.
inline declination_band zone_band(int64_t n, int64_t zones) {
  auto start = [zones](int64_t k) { return (k * 2 * pole_mas + zones - 1) / zones - pole_mas; };
  return {start(n - 1), n == zones ? pole_mas : start(n) - 1};
}

// The cosine of a declination, as a fraction of 2^30: the series of
// cos(pi/2 t) in t, the declination in quarter turns, its terms rounded
// to 2^-30 and the last beneath them left out. Never 0, so that a band at
// a pole still takes a point.
inline int64_t cosine_of_declination(int64_t declination) {
  constexpr int64_t one = int64_t{1} << 30;
  constexpr int64_t terms[] = {1073741824, 1324675879, 272375560, 22401992, 987048, 27060, 506, 7};
  int64_t t = (declination < 0 ? -declination : declination) * one / pole_mas;
  int64_t t_squared = t * t >> 30;
  int64_t sum = 0;
  for (int k = 7; k >= 0; --k) sum = terms[k] - (sum * t_squared >> 30);
  return std::max<int64_t>(sum, 1);
}

// A declination of the band, its density following its cosine: a
// declination drawn evenly is kept with the chance of its cosine against
// the band's largest.
inline int64_t sky_declination(random_source& random, declination_band band) {
  int64_t nearest_equator = band.from > 0 ? band.from : band.to < 0 ? band.to : 0;
  int64_t largest = cosine_of_declination(nearest_equator);
  for (;;) {
    int64_t declination = random.between(band.from, band.to);
    if (random.between(0, largest - 1) < cosine_of_declination(declination)) return declination;
  }
}

inline void put_sky_position(random_source& random, declination_band band, int ra_field,
                             int dec_field, unsigned char* record) {
  put_field(record, ra_field, random.between(0, full_circle_mas - 1));
  put_field(record, dec_field, sky_declination(random, band));
}
