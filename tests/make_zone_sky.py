#!/usr/bin/python3
"""make_zone --sky puts right ascensions in [0, 360) degrees and
declinations in [-90, 90] into the fields asked for, spread as points
uniform on the sphere (the fraction of a declination band is half the
difference of the sines of its ends), within a band or a zone's band when
asked; the other fields stay catalogue-like; the same arguments and seed
give the same bytes on every machine.

    make_zone_sky.py [EMULATOR...] MAKE_ZONE
"""
import hashlib
import math
import os
import struct
import subprocess
import sys
import tempfile

MAKE_ZONE = sys.argv[1:]
MAS = 3600000
FULL_CIRCLE = 360 * MAS
POLE = 90 * MAS
# Field n (from 1) of a record: its offset; the 32-bit fields only.
OFFSETS = {1: 0, 2: 4, 12: 20, 13: 24, 18: 32}
failures = []


def make(arguments, count, seed=7):
    with tempfile.TemporaryDirectory() as directory:
        name = os.path.join(directory, "zone")
        subprocess.run(MAKE_ZONE + arguments + [str(count), name, str(seed)], check=True)
        with open(name, "rb") as file:
            return file.read()


def field(zone, field_number):
    return [struct.unpack_from("<i", zone, at + OFFSETS[field_number])[0]
            for at in range(0, len(zone), 44)]


def check(what, good):
    if not good:
        failures.append(what)


def fraction(declinations, low_degrees, high_degrees):
    inside = sum(1 for d in declinations if low_degrees * MAS <= d < high_degrees * MAS)
    return inside / len(declinations)


def sphere_fraction(low_degrees, high_degrees):
    return (math.sin(math.radians(high_degrees)) - math.sin(math.radians(low_degrees))) / 2


# Whole-sky and wide bands: the fraction in each part of the sky, as the
# sphere has it, to within four standard deviations of 20000 draws (this
# seed's lie within two and a half). Declination drawn evenly misses each.
for sky, low, high, parts in [
        ("uniform", -POLE, POLE, [(-30, 30), (60, 91), (-90, -60)]),
        ("band:0:324000000", 0, POLE, [(0, 30), (60, 91)]),
        ("band:-324000000:-108000000", -POLE, -30 * MAS, [(-90, -60)])]:
    zone = make(["--sky", sky], 20000)
    declinations = field(zone, 2)
    check(f"{sky}: right ascension outside [0, 360)",
          all(0 <= r < FULL_CIRCLE for r in field(zone, 1)))
    check(f"{sky}: declination outside [{low}, {high}]",
          all(low <= d <= high for d in declinations))
    band_share = sphere_fraction(low / MAS, high / MAS)
    for part_low, part_high in parts:
        expected = sphere_fraction(part_low, min(part_high, 90)) / band_share
        got = fraction(declinations, part_low, part_high)
        tolerance = 4 * math.sqrt(expected * (1 - expected) / len(declinations))
        check(f"{sky}: {got:.4f} of declinations in [{part_low}, {part_high}), "
              f"not {expected:.4f} +- {tolerance:.4f}", abs(got - expected) < tolerance)

# Zones of a 288-zone catalogue, 0.625 degrees each, zone 1 at the south
# pole: every declination inside, a boundary's in the zone above it, the
# pole's in the last; the draws come within a tenth of the band of each
# end (sparse beside a pole, where the sphere is narrow).
for n in [1, 2, 145, 288]:
    low = -POLE + (n - 1) * 2250000
    high = low + 2250000 - (1 if n < 288 else 0)
    declinations = field(make(["--sky", f"zone:{n}:288"], 2000), 2)
    check(f"zone {n} of 288: declinations {min(declinations)} to {max(declinations)}, "
          f"not inside and across [{low}, {high}]",
          low <= min(declinations) < low + 225000 and high - 225000 < max(declinations) <= high)

# Zones 2.5 milliarcseconds high: each holds exactly the declinations
# that the zone's formula puts in it, floor((dec + 90 deg) / height) + 1,
# every one drawn, both poles included.
ZONES = 259200000
for n in [1, 2, 3, ZONES // 2 + 1, ZONES]:
    low = -POLE + (n - 1) * 2 * POLE // ZONES
    own = {d for d in range(low - 3, low + 6) if -POLE <= d <= POLE and
           min((d + POLE) * ZONES // (2 * POLE) + 1, ZONES) == n}
    got = set(field(make(["--sky", f"zone:{n}:{ZONES}"], 300), 2))
    check(f"zone {n} of {ZONES}: declinations {sorted(got)}, not {sorted(own)}", got == own)

# Other fields: each record's own star number stays in field 1, and the
# first record is the plain one but for its two positions.
zone = make(["--sky", "uniform", "--ra-field", "18", "--dec-field", "13"], 500)
check("fields 18 and 13: right ascension out of range",
      all(0 <= r < FULL_CIRCLE for r in field(zone, 18)))
check("fields 18 and 13: declination out of range", all(-POLE <= d <= POLE for d in field(zone, 13)))
check("fields 18 and 13: star numbers not kept", field(zone, 1) == list(range(1, 501)))
plain = make([], 1)
kept = [at for at in range(44) if not (24 <= at < 28 or 32 <= at < 36)]
check("fields 18 and 13: the first record's other fields are not the plain record's",
      [zone[at] for at in kept] == [plain[at] for at in kept])

# The same bytes for the same arguments and seed, here and on every other
# machine: the digest is the one the Linux build writes.
zone = make(["--sky", "uniform"], 3000, seed=11)
check("a second run gives other bytes", zone == make(["--sky", "uniform"], 3000, seed=11))
check("another seed gives the same bytes", zone != make(["--sky", "uniform"], 3000, seed=12))
digest = hashlib.sha256(zone).hexdigest()
check(f"--sky uniform 3000 records, seed 11: digest {digest}",
      digest == "c8b08748c0467e8435b5c5f53e854400828d7e78652bfa59d95ece99d9ccbfe0")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
