#!/usr/bin/python3
"""A model of the corrected value of field 12, independent of the program,
and the witnesses that hold the program's correction to it.

The model computes in exact fractions: each rounding to a 64-bit or 53-bit
significand is done by hand, ties to even, and the cosine is mpmath's at
320 bits rounded to 64. A witness is a record (field 2, field 12) whose
corrected value a near-equivalent computation gets wrong: the multiply and
divide swapped, a double cosine, and so on (VARIANTS below). The witness
table is a C++ header that the unit tests run the program's correction on.

    correction_model.py [--check] HEADER
        Recomputes every expected value from the table's records, checks
        that each witness still tells its variant apart, that the others
        keep their value when the cosine moves by up to two units in its
        last place, and that every variant is told apart by some witness.
    correction_model.py --search HEADER [--seed N]
        Finds new witnesses and writes the table (about ten seconds).
"""
import argparse
import random
import re
import sys
from fractions import Fraction

import mpmath

PRECISION = 320  # bits of mpmath's cosine; 64 of them are kept


def round_to_integer(x, ties):
    """x rounded to an integer; ties is 'even', 'away' (from zero) or 'up'."""
    floor = x.numerator // x.denominator
    rest = x - floor
    if rest > Fraction(1, 2):
        return floor + 1
    if rest < Fraction(1, 2):
        return floor
    if ties == "even":
        return floor + (floor & 1)
    if ties == "away":
        return floor + 1 if x > 0 else floor
    return floor + 1


def exponent(x):
    """e with 2^e <= |x| < 2^(e+1), for x nonzero."""
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** e > x:
        e -= 1
    return e


def rounded(x, bits):
    """x rounded to a significand of the given bits, ties to even."""
    x = Fraction(x)
    if x == 0:
        return x
    unit = Fraction(2) ** (exponent(x) - bits + 1)
    return round_to_integer(x / unit, "even") * unit


def last_place(x, bits):
    return Fraction(2) ** (exponent(x) - bits + 1)


def to_mpf(x):
    return mpmath.mpf(x.numerator) / x.denominator  # exact: a dyadic number


def from_mpf(x):
    sign, mantissa, power, _ = x._mpf_  # man_exp drops the sign
    return (-1) ** sign * Fraction(int(mantissa)) * Fraction(2) ** int(power)


def cosine(angle, bits):
    """cos(angle) rounded to the given bits, angle a dyadic fraction."""
    with mpmath.workprec(PRECISION):
        exact = from_mpf(mpmath.cos(to_mpf(angle)))
    result = rounded(exact, bits)
    # A cosine this close to a rounding boundary would need more bits.
    slack = abs(exact) * Fraction(2) ** (40 - PRECISION)
    assert rounded(exact - slack, bits) == result == rounded(exact + slack, bits)
    return result


with mpmath.workprec(PRECISION):
    DEGREE = from_mpf(mpmath.pi / 180)
    PI = from_mpf(+mpmath.pi)
DEGREE_64 = rounded(DEGREE, 64)
DEGREE_53 = rounded(DEGREE, 53)
# M_PI / 180 in double is the same double; the model would need another
# variant if it were not.
assert rounded(rounded(PI, 53) / 180, 53) == DEGREE_53
MILLIARCSECONDS_PER_DEGREE = 3600000


def angle_of(f2, swapped=False, constant=DEGREE_64, steps=64, angle_bits=53):
    """The angle in radians of a declination, by default the program's steps."""
    if swapped:
        angle = rounded(rounded(Fraction(f2, MILLIARCSECONDS_PER_DEGREE), steps) * constant, steps)
    else:
        angle = rounded(rounded(f2 * constant, steps) / MILLIARCSECONDS_PER_DEGREE, steps)
    return rounded(angle, angle_bits)


ANGLE_ARGUMENTS = ("swapped", "constant", "steps", "angle_bits")


def corrected(f2, f12, cosine_bits=64, product_bits=(64,), rounding="even", cosine_shift=0,
              **angle_arguments):
    """The corrected value as the steps give it; the defaults are the program's
    steps, the other arguments make the variants. cosine_shift moves the
    64-bit cosine by that many units in its last place."""
    c = cosine(angle_of(f2, **angle_arguments), cosine_bits)
    c += cosine_shift * last_place(c, cosine_bits)
    product = c * f12
    for bits in product_bits:
        product = rounded(product, bits)
    if rounding == "truncation":
        integer = int(product)
    elif rounding == "floor":
        integer = product.numerator // product.denominator
    else:
        integer = round_to_integer(product, rounding)
    return (integer + 2**31) % 2**32 - 2**31  # the low 32 bits, signed


# The near-equivalent computations; each key names a variant in the table.
VARIANTS = {
    "multiply and divide swapped": dict(swapped=True),
    "double cosine": dict(cosine_bits=53),
    "double product": dict(product_bits=(64, 53)),
    "all in double": dict(constant=DEGREE_53, steps=53, cosine_bits=53, product_bits=(53,)),
    "double degree constant": dict(constant=DEGREE_53),
    "angle not rounded to double": dict(angle_bits=64),
    "ties away from zero": dict(rounding="away"),
    "ties rounded up": dict(rounding="up"),
    "truncation": dict(rounding="truncation"),
    "floor": dict(rounding="floor"),
}
# Witnesses of these variants are products exactly halfway between two
# integers after the 64-bit rounding; they depend on every bit of the cosine,
# so they are taken at small angles, where FCOS is correctly rounded.
TIE_VARIANTS = ("ties away from zero", "truncation")
SMALL_ANGLE = Fraction(1, 2**11)
# The other witnesses keep their value for a cosine two units off, and are
# taken where FCOS is seen within one unit: it drifts further where the
# cosine is small.
SMALLEST_COSINE = Fraction(1, 5)


def is_tie(f2, f12):
    product = rounded(cosine(angle_of(f2), 64) * f12, 64)
    return (product - Fraction(1, 2)).denominator == 1


def read_table(path):
    row = re.compile(r'^\s*\{(-?\d+), (-?\d+), (-?\d+), "([^"]+)"\},', re.M)
    with open(path, encoding="utf-8") as header:
        return [(int(a), int(b), int(c), name) for a, b, c, name in row.findall(header.read())]


def check(path):
    table = read_table(path)
    problems = []
    told_apart = set()
    if not table:
        problems.append(f"{path}: no witnesses found")
    for f2, f12, expected, name in table:
        record = f"field 2 {f2}, field 12 {f12} ({name})"
        if name not in VARIANTS:
            problems.append(f"{record}: no such variant")
            continue
        value = corrected(f2, f12)
        if value != expected:
            problems.append(f"{record}: the table says {expected}, the model {value}")
        if corrected(f2, f12, **VARIANTS[name]) == value:
            problems.append(f"{record}: the variant gives the same value")
        told_apart.update(v for v, args in VARIANTS.items()
                          if corrected(f2, f12, **args) != value)
        if name in TIE_VARIANTS:
            if not is_tie(f2, f12):
                problems.append(f"{record}: the product is not halfway between integers")
            if abs(angle_of(f2)) >= SMALL_ANGLE:
                problems.append(f"{record}: a tie at an angle FCOS may round otherwise")
        else:
            if abs(cosine(angle_of(f2), 64)) < SMALLEST_COSINE:
                problems.append(f"{record}: a cosine FCOS may miss by more than a unit")
            for shift in (-2, -1, 1, 2):
                if corrected(f2, f12, cosine_shift=shift) != value:
                    problems.append(f"{record}: a cosine {shift:+d} units off changes the value")
    for name in VARIANTS:
        if name not in told_apart:
            problems.append(f"no witness tells apart: {name}")
    for problem in problems:
        print(problem, file=sys.stderr)
    print(f"{len(table)} witnesses, {len(problems)} problems")
    return 1 if problems else 0


# The search.

def first_multiple_in(a, m, low, high):
    """The smallest x >= 0 with low <= a*x mod m <= high (0 <= low <= high < m),
    or None: Euclid's algorithm on the window."""
    a %= m
    if low == 0:
        return 0
    if a == 0:
        return None
    x = -(-low // a)
    if a * x <= high:
        return x
    # Between low and high lies no multiple of a: count the wraps y instead,
    # a*x - m*y in [low, high], the smallest y giving the smallest x.
    y = first_multiple_in(m % a, a, (-high) % a, (-low) % a)
    if y is None:
        return None
    return -(-(low + m * y) // a)


def near_halves(c, window, start, end):
    """Some f in [start, end) with frac(|c|*f) - 1/2 in window, a pair of
    fractions, searched from a random point."""
    a, m = abs(c).numerator, abs(c).denominator
    low = m // 2 + int(window[0] * m) + 1
    high = m // 2 + int(window[1] * m) - 1
    if low > high:
        return None
    origin = random.randrange(start, end)
    for base, stop in ((origin, end), (start, origin)):
        shift = a * base % m
        # a*(base + x) mod m in [low, high], split where it wraps past m.
        pieces = [((low - shift) % m, (high - shift) % m)]
        if pieces[0][0] > pieces[0][1]:
            pieces = [(pieces[0][0], m - 1), (0, pieces[0][1])]
        found = [x for x in (first_multiple_in(a, m, lo, hi) for lo, hi in pieces)
                 if x is not None and base + x < stop]
        if found:
            return base + min(found)
    return None


def find_witness(name, declinations):
    """A witness of the variant: a declination, then a field 12 whose product
    lies near a half-integer on the side the variant crosses over from."""
    args = VARIANTS[name]
    smallest, largest = 10**9, 2**31
    margin = Fraction(1, 2**30)  # beyond two units of the cosine at 2^31
    for _ in range(5000):
        f2 = declinations()
        c = cosine(angle_of(f2), 64)
        if abs(c) < SMALLEST_COSINE:
            continue
        if name in TIE_VARIANTS:
            # A product within half a unit of a half-integer rounds onto it.
            unit = Fraction(1, 2**34)
            f12 = near_halves(c, (-unit, unit), 2**30, largest)
        else:
            if name == "double product":
                width = Fraction(1, 2**25)
                window = random.choice([(-width, -margin), (margin, width)])
            else:
                # The variant's cosine; its double product, if any, only
                # blurs the window, and the value is checked below.
                other = angle_of(f2, **{k: v for k, v in args.items() if k in ANGLE_ARGUMENTS})
                moved = abs(cosine(other, args.get("cosine_bits", 64))) - abs(c)
                width = abs(moved) * smallest * Fraction(9, 10)
                if width <= margin:
                    continue
                window = (-width, -margin) if moved > 0 else (margin, width)
            f12 = near_halves(c, window, smallest, largest)
        if f12 is None:
            continue
        f12 = random.choice([f12, -f12])
        value = corrected(f2, f12)
        if corrected(f2, f12, **args) == value:
            continue
        if name in TIE_VARIANTS:
            if not is_tie(f2, f12):
                continue
        elif any(corrected(f2, f12, cosine_shift=s) != value for s in (-2, -1, 1, 2)):
            continue
        return f2, f12, value
    raise RuntimeError(f"no witness found for {name}")


def search(path, seed, each):
    random.seed(seed)
    rows = []
    for name in VARIANTS:
        if name in ("ties rounded up", "floor"):
            continue  # told apart by the ties and the negative products
        if name in TIE_VARIANTS:
            # Small angles, 4.7 to 60 arcseconds: the cosine is 1 - tiny,
            # where FCOS is correctly rounded.
            declinations = lambda: random.choice([-1, 1]) * random.randrange(4700, 60000)
        elif name == "multiply and divide swapped":
            declinations = swapped_declination
        else:
            declinations = any_declination
        found = []
        while len(found) < each:
            witness = find_witness(name, declinations)
            if witness not in found:
                found.append(witness)
        rows += [(*w, name) for w in found]
        print(f"{name}: {len(found)}", file=sys.stderr)
    write_table(path, rows, seed)


def any_declination():
    """Mostly a star's, within 90 degrees; now and then any field 2."""
    if random.randrange(4) == 0:
        return random.randrange(-2**31, 2**31)
    return random.randrange(-324000000, 324000001)


def swapped_declination():
    """A declination whose angle the swapped steps change (1 in 6000)."""
    while True:
        f2 = any_declination()
        if angle_of(f2, swapped=True) != angle_of(f2):
            return f2


HEADER_TOP = """\
// Witnesses of the correction: records whose corrected value a
// near-equivalent computation gets wrong, each with the computation it tells
// apart. Generated by tests/correction_model.py from an exact model of the
// steps; do not edit. To regenerate (seed {seed}, about ten seconds):
//   /usr/bin/python3 tests/correction_model.py --search tests/correction_witnesses.h --seed {seed}
// ctest runs the model on this table (correction_model_matches_witnesses).
//
// Apart from the ties, every expected value holds for a cosine up to two
// units off in its last place, and every cosine is at least 1/5 in size,
// where FCOS is within a unit. The ties ("ties away from zero",
// "truncation") are products exactly halfway between two integers; they
// need the correctly rounded cosine, which FCOS gives at their small angles.
#pragma once

#include <cstdint>

struct correction_witness {{
  int32_t declination;
  int32_t field_12;
  int32_t expected;
  const char* tells_apart;
}};

inline constexpr correction_witness correction_witnesses[] = {{
"""


def write_table(path, rows, seed):
    with open(path, "w", encoding="utf-8") as header:
        header.write(HEADER_TOP.format(seed=seed))
        for f2, f12, value, name in rows:
            header.write(f'    {{{f2}, {f12}, {value}, "{name}"}},\n')
        header.write("};\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("header")
    parser.add_argument("--search", action="store_true")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--each", type=int, default=12)
    options = parser.parse_args()
    if options.search:
        search(options.header, options.seed, options.each)
        return 0
    return check(options.header)


if __name__ == "__main__":
    sys.exit(main())
