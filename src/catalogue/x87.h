// The x87 instructions the correction relies on: the extended-precision
// cosine, and the control word that sets precision and rounding.
#pragma once

// The cosine of a double angle, with a 64-bit significand (FCOS).
long double x87_cosine(double angle);

// Sets the x87 unit to 64-bit significands and round-to-nearest, and the
// C rounding mode to nearest.
void set_extended_precision_mode();

// True when the x87 unit computes with 64-bit significands and rounds to
// nearest, and the C rounding mode is nearest.
bool in_extended_precision_mode();
