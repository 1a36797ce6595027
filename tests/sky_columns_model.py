#!/usr/bin/python3
"""RA, DEC and HPX29, as the roles ra and dec give them, against an exact
model: RA and DEC equal the double nearest the exact fraction of the
stored milliarcseconds (RA reduced into [0, 1296000000) first), as
astropy and fitsio read them from the FITS files and pandas and float()
from the CSV ones, each CSV value in the fewest digits that read back;
HPX29 equals healpy's nested ang2pix at nside 2^29 from the angles the
program defines, and is -1, masked by TNULL, beyond +-90 degrees. The
role fields' stored values are taken, not the corrected field 12.

Text lines stay as they are. The FITS header's COMMENT cards on HPX29
are the README's words.

    sky_columns_model.py ZONECONV MAKE_ZONE README
"""
import csv
import io
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
from fractions import Fraction

import fitsio
import healpy
import numpy
import pandas
from astropy.io import fits
from astropy.table import Table

program, make_zone, readme = sys.argv[1:]
RECORD = struct.Struct("<iihbbbbbbhhiibbbbihhhbb")
assert RECORD.size == 44
CIRCLE, POLE = 1_296_000_000, 324_000_000
INT32_MIN, INT32_MAX = -2**31, 2**31 - 1

# The extremes: the 32-bit ends, negative RA and RA past the circle, DEC
# at the poles and a step beyond them.
ras = [0, 1, -1, INT32_MIN, INT32_MAX, CIRCLE - 1, CIRCLE, CIRCLE + 1, -CIRCLE, -CIRCLE - 1,
       648_000_000, 1_000_000_007]
decs = [0, 1, -1, POLE, -POLE, POLE + 1, -POLE - 1, INT32_MIN, INT32_MAX, 123_456_789]
pairs = [(ra, dec) for ra in ras for dec in decs]
failures = []


def fail(where, what):
    failures.append(f"{where}: {what}")


def run(*command, cwd):
    return subprocess.run(command, cwd=cwd, check=True, capture_output=True).stdout


def expected_degrees(ra, dec):
    return float(Fraction(ra % CIRCLE, 3_600_000)), float(Fraction(dec, 3_600_000))


def expected_hpx29(ra_degrees, dec_degrees):
    """healpy's index from the program's angles, each one double operation."""
    ra_degrees, dec_degrees = numpy.asarray(ra_degrees), numpy.asarray(dec_degrees)
    inside = numpy.abs(dec_degrees) <= 90.0
    theta = numpy.clip((90.0 - dec_degrees[inside]) * (math.pi / 180), 0.0, math.pi)
    phi = ra_degrees[inside] * (math.pi / 180)
    index = numpy.full(len(ra_degrees), -1, dtype=numpy.int64)
    index[inside] = healpy.ang2pix(2**29, theta, phi, nest=True)
    return index


def digits(text):
    """The significant digits of a decimal number's text."""
    mantissa = text.lower().split("e")[0].replace("-", "").replace(".", "")
    return mantissa.strip("0") or "0"


with tempfile.TemporaryDirectory() as work:
    # Zone 1: the extremes, then stars uniform on the sky; every record's
    # position in fields 1 and 2 and again in fields 12 and 18.
    run(make_zone, "--sky", "uniform", "3000", "sky", "5", cwd=work)
    with open(os.path.join(work, "sky"), "rb") as f:
        sky = f.read()
    pairs += [RECORD.unpack_from(sky, at)[:2] for at in range(0, len(sky), RECORD.size)]
    records = bytearray()
    for ra, dec in pairs:
        fields = [0] * 23
        fields[0], fields[1], fields[11], fields[17] = ra, dec, ra, dec
        records += RECORD.pack(*fields)
    os.mkdir(os.path.join(work, "in"))
    with open(os.path.join(work, "in", "z001"), "wb") as f:
        f.write(records)
    run(make_zone, "--sky", "zone:2:3", "500", "in/z002", "9", cwd=work)
    with open(os.path.join(work, "in", "z002"), "rb") as f:
        second = f.read()
    zone_pairs = {1: pairs,
                  2: [RECORD.unpack_from(second, at)[:2] for at in range(0, len(second), 44)]}

    descriptions = {"low": "1 RAmas mas ra\n2 DEmas mas dec\n",
                    "corrected": "12 RAc mas ra\n18 DEx mas dec\n"}
    for kind, text in descriptions.items():
        with open(os.path.join(work, kind), "w") as f:
            f.write(text)
        for form in ("fits", "csv"):
            run(program, "-q", "-p", "in/", "-f", f"{kind}-", "--format", form,
                "--columns", kind, "1", cwd=work)
    for form in ("fits", "csv"):
        run(program, "-q", "-p", "in/", "--into", f"cat.{form}", "--columns", "low", "1,2",
            cwd=work)
    piped = run(program, "-q", "-p", "in/", "-c", "--format", "csv", "--columns", "low", "1,2",
                cwd=work)
    # Text lines have no sky columns.
    for described in (["--columns", "low"], []):
        run(program, "-q", "-p", "in/", "-f", "text-" if described else "plain-", *described, "1",
            cwd=work)
    with open(os.path.join(work, "text-001"), "rb") as a, open(os.path.join(work, "plain-001"),
                                                               "rb") as b:
        if a.read() != b.read():
            fail("text", "the roles change the text lines")

    def check(where, ra, dec, hpx29, zone):
        want_ra, want_dec = zip(*(expected_degrees(r, d) for r, d in zone_pairs[zone]))
        got_ra, got_dec = [float(v) for v in ra], [float(v) for v in dec]
        wrong = [k for k, (a, b) in enumerate(zip(got_ra, want_ra)) if a != b]
        if len(got_ra) != len(want_ra) or wrong:
            fail(where, f"RA of stored {[zone_pairs[zone][k] for k in wrong[:3]]} is "
                        f"{[got_ra[k] for k in wrong[:3]]}, not {[want_ra[k] for k in wrong[:3]]}")
        if not all(0.0 <= v < 360.0 for v in got_ra):
            fail(where, "an RA outside [0, 360)")
        wrong = [k for k, (a, b) in enumerate(zip(got_dec, want_dec)) if a != b]
        if len(got_dec) != len(want_dec) or wrong:
            fail(where, f"DEC of stored {[zone_pairs[zone][k] for k in wrong[:3]]} is "
                        f"{[got_dec[k] for k in wrong[:3]]}")
        want_hpx = expected_hpx29(want_ra, want_dec)
        got_hpx = numpy.asarray([int(v) for v in hpx29], dtype=numpy.int64)
        if got_hpx.shape != want_hpx.shape or (got_hpx != want_hpx).any():
            bad = numpy.nonzero(got_hpx != want_hpx)[0][:3] if got_hpx.shape == want_hpx.shape else []
            fail(where, f"HPX29 of stored {[zone_pairs[zone][k] for k in bad]} is "
                        f"{got_hpx[bad]}, not {want_hpx[bad]}")
        return want_hpx

    for kind, plain in (("low", "RAmas"), ("corrected", "RAc")):
        path = os.path.join(work, f"{kind}-001.fits")
        by_astropy = Table.read(path, hdu=1)
        by_cfitsio = fitsio.read(path, ext=1)
        if by_astropy.colnames[-3:] != ["RA", "DEC", "HPX29"] or by_astropy.colnames[-4] != "F23":
            fail(path, f"columns {by_astropy.colnames}")
        for reader, table in (("astropy", by_astropy), ("fitsio", by_cfitsio)):
            hpx29 = numpy.asarray(numpy.ma.filled(table["HPX29"], -1))
            want = check(f"{kind} FITS by {reader}", table["RA"], table["DEC"], hpx29, 1)
        if not numpy.array_equal(numpy.ma.getmaskarray(by_astropy["HPX29"]), want == -1):
            fail(path, "astropy does not mask HPX29 exactly where the declination is beyond 90")
        if kind == "corrected" and numpy.array_equal(by_cfitsio["RAc"], by_cfitsio["F1"]):
            fail(path, "field 12 is not corrected in this zone, so its stored value is not shown")

        with open(os.path.join(work, f"{kind}-001.csv"), newline="") as f:
            lines = list(csv.reader(f))
        if lines[0][-4:] != ["F23", "RA", "DEC", "HPX29"]:
            fail(f"{kind} CSV", f"header {lines[0]}")
        rows = lines[1:]
        check(f"{kind} CSV by float()", [r[-3] for r in rows], [r[-2] for r in rows],
              [r[-1] for r in rows], 1)
        longer = [text for r in rows for text in r[-3:-1]
                  if len(digits(text)) > len(digits(repr(float(text))))]
        if longer:
            fail(f"{kind} CSV", f"values in more digits than they need: {longer[:3]}")
        frame = pandas.read_csv(os.path.join(work, f"{kind}-001.csv"),
                                float_precision="round_trip")
        if [str(frame[c].dtype) for c in ("RA", "DEC", "HPX29")] != ["float64", "float64",
                                                                     "int64"]:
            fail(f"{kind} CSV by pandas", f"types {frame.dtypes.tolist()[-3:]}")
        check(f"{kind} CSV by pandas", frame["RA"], frame["DEC"], frame["HPX29"], 1)

    # Both tables, and standard output: each zone's rows with its own values.
    merged = fitsio.read(os.path.join(work, "cat.fits"), ext="CATALOGUE")
    by_astropy = Table.read(os.path.join(work, "cat.fits"), hdu="CATALOGUE")
    frame = pandas.read_csv(os.path.join(work, "cat.csv"), float_precision="round_trip")
    streamed = pandas.read_csv(io.BytesIO(piped), float_precision="round_trip")
    for zone in (1, 2):
        for where, table in (("cat.fits by fitsio", merged), ("cat.fits by astropy", by_astropy),
                             ("cat.csv", frame), ("-c", streamed)):
            part = numpy.asarray(table["ZONE"]) == zone
            hpx29 = numpy.ma.filled(table["HPX29"], -1)
            check(f"{where}, zone {zone}", numpy.asarray(table["RA"])[part],
                  numpy.asarray(table["DEC"])[part], numpy.asarray(hpx29)[part], zone)
    with open(os.path.join(work, "cat.csv"), "rb") as f:
        if f.read() != piped:
            fail("-c", "standard output is not the CSV table")
    header = fits.getheader(os.path.join(work, "cat.fits"), "CATALOGUE")
    said = " ".join(str(c) for c in header["COMMENT"])
    if not re.search(r"order 29.*NESTED.*-1 where the declination lies beyond", said):
        fail("cat.fits", f"its COMMENT cards do not say how HPX29 is made: {said!r}")
    with open(readme, encoding="utf-8") as f:
        if said not in " ".join(f.read().split()):
            fail("README", f"it does not say, as the FITS header does: {said!r}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
