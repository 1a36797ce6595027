// The correction of a star record: field 12 times the cosine of the
// declination, computed in the x87 extended format.
#pragma once

#include <cstdint>

#include "catalogue/star_record.h"

// The number with a 64-bit significand nearest to pi/180, exactly as the
// ten bytes AE C8 E9 94 12 35 FA 8E F9 3F of the 80-bit format.
constexpr long double degree_in_radians = 0x8.EFA351294E9C8AEp-9L;

constexpr long double milliarcseconds_per_degree = 3600000.0L;

// The product's nearest integer, ties to even, as its low 32 bits: the
// one product outside the 32-bit range, +2^31, becomes -2^31.
int32_t round_to_corrected_value(long double product);

// Replaces field 12 by the corrected value; nothing else changes.
void correct_star_record(star_record& record);
