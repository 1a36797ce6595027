// The sine and cosine of a double, each rounded to the nearest double, in
// double arithmetic alone: the same bits on every build, whatever its
// maths library says in the last place.
#pragma once

struct sine_cosine {
  double sine;
  double cosine;
};

// For an angle from 0 to pi in radians. The series are summed in pairs of
// doubles (about 100 bits), so a result can differ from the correctly
// rounded one only where the true value lies within about 2^-100 of its
// own size from a midpoint between two doubles.
sine_cosine rounded_sine_cosine(double radians);
