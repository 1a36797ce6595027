#!/usr/bin/python3
"""Writes sine_cosine_witnesses.h: angles from 0 to pi whose sine or
cosine lies within 2^-15 of an ulp from a midpoint between two doubles,
with the nearest double to each, from mpmath at 200 bits. A sine or cosine
that loses more than about 2^-67 of its value rounds one of them wrongly.

    /usr/bin/python3 tests/sine_cosine_witnesses.py > tests/sine_cosine_witnesses.h
"""
import math
import random

import mpmath

mpmath.mp.prec = 200
MARGIN = 2.0**-15


def near_midpoint(value):
    """Whether the exact value lies within MARGIN ulp of a midpoint."""
    nearest = float(value)
    if nearest == 0:
        return False
    ulp = math.ulp(nearest)
    offset = (value - mpmath.mpf(nearest)) / ulp  # within +-1/2
    return abs(abs(offset) - 0.5) < MARGIN


def search(low, high, which, wanted, rng):
    found = []
    while len(found) < wanted:
        theta = rng.uniform(low, high)
        exact = mpmath.cos(theta) if which == "cosine" else mpmath.sin(theta)
        if near_midpoint(exact):
            found.append((theta, float(mpmath.sin(theta)), float(mpmath.cos(theta)), which))
    return found


def main():
    rng = random.Random(29)
    rows = []
    # The three branches of the reduction, and the caps where the sine counts.
    rows += search(0.0, math.pi / 4, "cosine", 4, rng)
    rows += search(math.pi / 4, 3 * math.pi / 4, "cosine", 4, rng)
    rows += search(3 * math.pi / 4, math.pi, "cosine", 4, rng)
    rows += search(0.0, 0.01, "sine", 3, rng)
    rows += search(math.pi - 0.01, math.pi, "sine", 3, rng)
    print("// Angles whose sine or cosine lies within 2^-15 of an ulp from a midpoint")
    print("// between two doubles, with the nearest doubles to both, from mpmath at")
    print("// 200 bits; written by tests/sine_cosine_witnesses.py.")
    print("#pragma once\n")
    print("struct sine_cosine_witness {\n  double radians;\n  double sine;\n  double cosine;\n};\n")
    print("// clang-format off")
    print("inline constexpr sine_cosine_witness sine_cosine_witnesses[] = {")
    for theta, sine, cosine, which in rows:
        print(f"    {{{theta.hex()}, {sine.hex()}, {cosine.hex()}}},  // its {which}")
    print("};\n// clang-format on")


main()
