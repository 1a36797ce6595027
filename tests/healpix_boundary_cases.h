// Stars at the edges of HEALPix faces and pixels, with their nested index
// at order 29 as Debian's HEALPix C++ library (libhealpix-cxx 3.x,
// T_Healpix_Base<int64>(29, NEST).ang2pix) gave it once, from the angles
// of healpix_angles_of, and recorded here. The reference test checks that
// the library still gives them; the unit test holds every build to them.
#pragma once

#include <cstdint>

// One row of the table below: a position and the index expected for it. The rows are
// brace-initialised by position, so the order of the fields matters: two neighbouring int32_t
// values put in the wrong order would still compile and would name another star.
struct healpix_case {
  // Printed when a comparison fails, as the reference test does, so each row needs a name that
  // tells it from the others.
  const char* name;
  // Milliarcseconds, 3600000 to the degree, and not confined to one turn of 1296000000: the
  // reference test brings it into [0, 1296000000) before making an angle. So -1 stands for
  // 1295999999, and INT32_MAX, 2147483647, for 851483647.
  int32_t ra_mas;
  // Milliarcseconds north of the equator, negative to the south. Unlike RA it does not wrap: the
  // poles are at 324000000 and -324000000, both still valid, and one step beyond either has no
  // pixel.
  int32_t dec_mas;
  // The face number times 4^29 (288230376151711744) plus the pixel's place within that face, which
  // needs 64 bits. The north pole at RA 0 has 288230376151711743, the last pixel of face 0; the
  // south pole there has 2305843009213693952, 8 times 4^29, the first of face 8. A DEC past a pole
  // has -1, which no pixel can have.
  int64_t index;
};

// clang-format off
inline constexpr healpix_case healpix_boundary_cases[] = {
    {"equator_at_ra_0",             0,          0,          1369094286720630784},
    {"just_north_of_equator",       486000000,  1,          288230376151711747},
    {"just_south_of_equator",       486000000,  -1,         2882303761517117436},
    {"south_of_equator_at_ra_0",    0,          -1,         1224979098644774908},
    {"equator_at_ra_45",            162000000,  0,          1633305464859699882},
    {"equator_below_ra_45",         161999999,  0,          1248998296657417558},
    {"equator_at_ra_180",           648000000,  0,          1849478246973483690},
    {"equator_below_ra_360",        1295999999, 0,          1321055890695345494},
    {"north_pole",                  0,          324000000,  288230376151711743},
    {"north_pole_at_ra_90",         324000000,  324000000,  576460752303423487},
    {"south_pole",                  0,          -324000000, 2305843009213693952},
    {"south_pole_below_ra_360",     1295999999, -324000000, 3170534137668829184},
    {"mas_from_north_pole",         0,          323999999,  288230376151711738},
    {"mas_from_north_pole_ra_1",    1,          323999999,  288230376151711738},
    {"mas_from_north_pole_ra_45",   162000000,  323999999,  288230376151711740},
    {"mas_from_north_pole_ra_360",  1295999999, 323999999,  1152921504606846965},
    {"mas_from_south_pole",         0,          -323999999, 2305843009213693962},
    {"ten_mas_from_south_pole",     900000000,  -323990000, 2882303761895315915},
    {"near_pole_ra_333",            1200000000, 320000000,  1152774436662007365},
    {"belt_edge_north_inside",      0,          150517133,  1441151880758558719},
    {"belt_edge_north_outside",     0,          150517134,  192153584101141163},
    {"belt_edge_south_inside",      0,          -150517133, 1152921504606846976},
    {"belt_edge_south_outside",     0,          -150517134, 2497996593314835112},
    {"belt_edge_outside_ra_360",    1295999999, 150517134,  960767920505705820},
    {"belt_edge_outside_ra_90",     324000000,  150517134,  480383960252852907},
    {"belt_edge_inside_ra_90",      324000000,  150517133,  1729382256910270463},
    {"cap_below_ra_90",             323999999,  250000000,  242443825576410461},
    {"cap_above_ra_90",             324000001,  250000000,  553567477015772846},
    {"south_cap_at_ra_180",         648000000,  -250000000, 2928090312092418728},
    {"south_cap_below_ra_270",      971999999,  -250000000, 2905197036804768081},
    {"south_cap_at_ra_270",         972000000,  -250000000, 3216320688244130472},
    {"north_cap_at_ra_10",          36000000,   288000000,  282423802044329272},
    {"south_cap_at_ra_10",          36000000,   -288000000, 2317192222241759691},
    {"ra_360_is_ra_0",              1296000000, 100000000,  1427373897128280847},
    {"ra_minus_360_is_ra_0",        -1296000000, 100000000, 1427373897128280847},
    {"ra_minus_1_mas",              -1,         100000000,  1427373897128280865},
    {"ra_largest_field",            INT32_MAX,  12345678,   2212220043406092787},
    {"ra_smallest_field",           INT32_MIN,  -12345678,  1534774846566159882},
    {"dec_past_north_pole",         0,          324000001,  -1},
    {"dec_past_south_pole",         0,          -324000001, -1},
    {"dec_largest_field",           0,          INT32_MAX,  -1},
    {"dec_smallest_field",          0,          INT32_MIN,  -1},
};
// clang-format on
