#!/usr/bin/python3
"""The FITS and CSV files of the batch mode, read by the field's own tools,
hold exactly what the text lines print: fitsverify finds nothing to say,
astropy verifies every checksum, astropy and fitsio (CFITSIO) give the same
integer columns, Python's csv module reads the same values, the values
printed at the text columns' widths are the text lines, the astropy
example of the README runs on them,
and STILTS, where installed, turns the FITS file into zoneconv's own CSV.

    formats_match_tools.py ZONECONV MAKE_ZONE [EMULATOR...]
"""
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile

import fitsio
import numpy
import astropy.units as u
from astropy.io import fits
from astropy.table import QTable, Table

# The widths of the text lines' columns, as the catalogue line is defined.
WIDTHS = [10, 11, 5, 4, 4, 3, 3, 3, 3, 6, 6, 8, 6, 4, 4, 4, 4, 11, 6, 6, 6, 4, 4]

program, make_zone, *emulator = sys.argv[1:]

# Zone kinds: catalogue-like, any bytes, the correction's edges, one record.
zones = {
    1: ["20000", "7"],
    2: ["--full-range", "5000", "11"],
    3: ["--edges", "4500", "13"],
    4: ["1", "5"],
}
failures = []


def fail(zone, what):
    failures.append(f"zone {zone}: {what}")


def run(*command, cwd):
    return subprocess.run(command, cwd=cwd, check=True, capture_output=True)


with tempfile.TemporaryDirectory() as work:
    os.mkdir(os.path.join(work, "zones"))
    os.mkdir(os.path.join(work, "out"))
    for zone, arguments in zones.items():
        kind, count = arguments[:-2], arguments[-2]
        run(make_zone, *kind, count, f"zones/z{zone:03d}", arguments[-1], cwd=work)
    listed = ",".join(str(zone) for zone in zones)
    for form in ("text", "fits", "csv"):
        run(*emulator, program, "-q", "-p", "zones/", "-f", "out/", "--format", form, listed,
            cwd=work)

    for zone in zones:
        base = os.path.join(work, "out", f"{zone:03d}")
        with open(base, "rb") as f:
            lines = f.read().decode("ascii").split("\r\n")
        assert lines[-1] == ""
        lines = lines[:-1]

        verified = subprocess.run(["fitsverify", base + ".fits"], capture_output=True, text=True)
        if "0 warning(s) and 0 error(s)" not in verified.stdout:
            fail(zone, "fitsverify says:\n" + verified.stdout)

        with fits.open(base + ".fits", checksum=True) as hdus:
            for hdu in hdus:
                if hdu.verify_checksum() != 1 or hdu.verify_datasum() != 1:
                    fail(zone, f"HDU {hdu.name}: checksum or datasum does not verify")
            header = hdus["ZONE"].header
            if header["ZONE"] != zone or header["NAXIS2"] != len(lines):
                fail(zone, f"ZONE {header['ZONE']}, NAXIS2 {header['NAXIS2']}, {len(lines)} lines")
            if any(key.startswith("TDISP") for key in header):
                fail(zone, "a TDISPn card, which readers keep on derived columns")
        table = Table.read(base + ".fits", hdu="ZONE")
        by_cfitsio = fitsio.read(base + ".fits", ext="ZONE")
        names = [f"F{n}" for n in range(1, 24)]
        if table.colnames != names:
            fail(zone, f"columns {table.colnames}")
        for name in names:
            if table[name].dtype.kind != "i" or by_cfitsio[name].dtype.kind != "i":
                fail(zone, f"{name} is not read as integers")
            if not numpy.array_equal(numpy.asarray(table[name]), by_cfitsio[name]):
                fail(zone, f"astropy and fitsio differ in {name}")
        rows = [[int(v) for v in row] for row in zip(*(by_cfitsio[name] for name in names))]
        # Values derived from a column, and whole rows, print as users print
        # them.
        try:
            str(table["F2"][:5] / 3_600_000)
            str(QTable.read(base + ".fits", hdu="ZONE")[:2])
            degrees = table["F2"].quantity.to(u.deg)
        except ValueError as error:
            fail(zone, f"astropy cannot print what it read: {error}")
        else:
            if not numpy.allclose(degrees.value, by_cfitsio["F2"] / 3_600_000, rtol=1e-15, atol=0):
                fail(zone, "F2 in degrees by its unit is not F2 / 3600000")

        with open(base + ".csv", newline="") as f:
            read = list(csv.reader(f))
        if read[0] != names:
            fail(zone, f"CSV header {read[0]}")
        if [[int(v) for v in row] for row in read[1:]] != rows:
            fail(zone, "the CSV values are not the FITS values")

        printed = ["".join("%*d" % (w, v) for w, v in zip(WIDTHS, row)) for row in rows]
        if printed != lines:
            fail(zone, "the FITS values at the columns' widths are not the text lines")
        # A line whose values all fit has its columns in place.
        ends = numpy.cumsum(WIDTHS)
        for line, row in zip(lines, rows):
            if len(line) == ends[-1]:
                parsed = [int(line[e - w:e]) for e, w in zip(ends, WIDTHS)]
                if parsed != row:
                    fail(zone, f"the text line {line!r} parsed by position is {parsed}")
                    break

        if shutil.which("stilts"):
            converted = subprocess.run(["stilts", "tcopy", f"in={base}.fits", "ofmt=csv"],
                                       capture_output=True, text=True)
            with open(base + ".csv", newline="") as f:
                own = f.read().replace("\r\n", "\n")
            if converted.returncode != 0 or converted.stdout != own:
                fail(zone, "STILTS' CSV of the FITS file is not zoneconv's CSV"
                     + converted.stderr[-500:])

    # The whole list into one table of each format, under several jobs:
    # each zone's rows as its own table holds them, its zone before them.
    for form in ("fits", "csv"):
        run(*emulator, program, "-q", "-j", "4", "-p", "zones/", "--into", f"cat.{form}", listed,
            cwd=work)
    cat = os.path.join(work, "cat.fits")
    verified = subprocess.run(["fitsverify", cat], capture_output=True, text=True)
    if "0 warning(s) and 0 error(s)" not in verified.stdout:
        fail("cat", "fitsverify says:\n" + verified.stdout)
    with fits.open(cat, checksum=True) as hdus:
        if [hdu.name for hdu in hdus] != ["PRIMARY", "CATALOGUE", "ZONES"]:
            fail("cat", f"HDUs {[hdu.name for hdu in hdus]}")
        for hdu in hdus:
            if hdu.verify_checksum() != 1 or hdu.verify_datasum() != 1:
                fail("cat", f"HDU {hdu.name}: checksum or datasum does not verify")
    names = [f"F{n}" for n in range(1, 24)]
    merged = Table.read(cat, hdu="CATALOGUE")
    by_cfitsio = fitsio.read(cat, ext="CATALOGUE")
    index = fitsio.read(cat, ext="ZONES")
    if merged.colnames != ["ZONE"] + names:
        fail("cat", f"columns {merged.colnames}")
    first = 1
    for place, zone in enumerate(zones):
        own = fitsio.read(os.path.join(work, "out", f"{zone:03d}.fits"), ext="ZONE")
        entry = index[place]
        size = os.path.getsize(os.path.join(work, "zones", f"z{zone:03d}"))
        if (entry["ZONE"], entry["FIRST_ROW"], entry["ROWS"], entry["ZONE_FILE_SIZE"]) != (
                zone, first, len(own), size) or entry["ZONE_FILE"] != f"zones/z{zone:03d}":
            fail("cat", f"ZONES row {place}: {entry}, not zone {zone} from row {first}")
        part = slice(first - 1, first - 1 + len(own))
        for reader, table in (("astropy", merged), ("fitsio", by_cfitsio)):
            if not (numpy.asarray(table["ZONE"][part]) == zone).all() or any(
                    not numpy.array_equal(numpy.asarray(table[name][part]), own[name])
                    for name in names):
                fail("cat", f"{reader}: zone {zone}'s rows are not its own table's")
        first += len(own)
    if len(merged) != first - 1 or len(by_cfitsio) != first - 1:
        fail("cat", f"{len(merged)} rows, not {first - 1}")
    with open(os.path.join(work, "cat.csv"), newline="") as f:
        read = list(csv.reader(f))
    expected = [["ZONE"] + names]
    for zone in zones:
        with open(os.path.join(work, "out", f"{zone:03d}.csv"), newline="") as f:
            expected += [[str(zone)] + row for row in list(csv.reader(f))[1:]]
    if read != expected:
        fail("cat", "the CSV table is not the zones' CSV files with their zone")
    if shutil.which("stilts"):
        for form in ("fits", "csv"):
            counted = subprocess.run(["stilts", "tpipe", f"in=cat.{form}", f"ifmt={form}",
                                      "omode=count"], cwd=work, capture_output=True, text=True)
            if counted.stdout.split() != ["columns:", "24", "rows:", str(first - 1)]:
                fail("cat", f"STILTS reads cat.{form} as {counted.stdout!r} {counted.stderr[-300:]}")

    # Zone files under names FITS text cannot hold (UTF-8, a newline, bytes
    # that are not UTF-8): the index holds them escaped, as printable
    # ASCII that every tool reads, and gives back the names' own bytes.
    odd = [b"z\xc3\xb6/z001", b"new\nline/z002", b"bad\xff\xfe\\/z003"]
    for number, name in enumerate(odd, start=1):
        os.makedirs(os.path.join(os.fsencode(work), os.path.dirname(name)))
        run(make_zone, str(10 * number), os.fsdecode(name), str(number), cwd=work)
    run(*emulator, program, "-q", "--into", "odd.fits", *map(os.fsdecode, odd), cwd=work)
    table = os.path.join(work, "odd.fits")
    verified = subprocess.run(["fitsverify", table], capture_output=True, text=True)
    if "0 warning(s) and 0 error(s)" not in verified.stdout:
        fail("odd names", "fitsverify says:\n" + verified.stdout)

    def unescaped(text):
        return re.sub(rb"\\(x[0-9A-F]{2}|\\)",
                      lambda m: b"\\" if m[1] == b"\\" else bytes([int(m[1][1:], 16)]),
                      text.encode("ascii"))

    try:
        by_astropy = [str(v) for v in Table.read(table, hdu="ZONES")["ZONE_FILE"]]
        by_cfitsio = [str(v) for v in fitsio.read(table, ext="ZONES")["ZONE_FILE"]]
    except (UnicodeDecodeError, ValueError) as error:
        fail("odd names", f"ZONES cannot be read: {error!r}")
    else:
        if by_astropy != by_cfitsio or [unescaped(v) for v in by_astropy] != odd:
            fail("odd names", f"ZONE_FILE read as {by_astropy} and {by_cfitsio}")

    # A column description: its names and units, as every tool reads them,
    # over the same values as the default names, and the sky columns its
    # roles give; fitsverify finds the longer headers (a block more) sound,
    # with the longest name and unit there are.
    with open(os.path.join(work, "cols.txt"), "w") as description:
        description.write("1 RAmas mas ra\n2 DEmas - dec\n12 PMRAc mas/yr\n"
                          f"23 {'L' * 32} {'u' * 32}\n"
                          + "".join(f"{n} F{n} ct\n" for n in [*range(3, 12), *range(13, 23)]))
    os.mkdir(os.path.join(work, "named"))
    run(*emulator, program, "-q", "-p", "zones/", "-f", "named/", "--format", "fits",
        "--columns", "cols.txt", "1", cwd=work)
    run(*emulator, program, "-q", "-p", "zones/", "--into", "named.fits", "--columns",
        "cols.txt", "1,4", cwd=work)
    names = ["RAmas", "DEmas"] + [f"F{n}" for n in range(3, 12)] + ["PMRAc"] + [
        f"F{n}" for n in range(13, 23)] + ["L" * 32]
    # The roles ra and dec: RA, DEC and HPX29 after the 23 columns.
    names += ["RA", "DEC", "HPX29"]
    units = {"RAmas": "mas", "PMRAc": "mas/yr", "L" * 32: "u" * 32, "RA": "deg", "DEC": "deg"} | {
        f"F{n}": "ct" for n in [*range(3, 12), *range(13, 23)]}
    for named, plain, leading in (("named/001.fits", "out/001.fits", []),
                                  ("named.fits", "cat.fits", ["ZONE"])):
        path = os.path.join(work, named)
        verified = subprocess.run(["fitsverify", path], capture_output=True, text=True)
        if "0 warning(s) and 0 error(s)" not in verified.stdout:
            fail(named, "fitsverify says:\n" + verified.stdout)
        with fits.open(path, checksum=True) as hdus:
            table = Table(hdus[1].data)
            got_units = {c.name: c.unit for c in hdus[1].columns if c.unit}
            if any(hdu.verify_checksum() != 1 or hdu.verify_datasum() != 1 for hdu in hdus):
                fail(named, "a checksum or datasum does not verify")
        by_cfitsio = fitsio.read(path, ext=1)
        if table.colnames != leading + names or list(by_cfitsio.dtype.names) != leading + names:
            fail(named, f"columns read as {table.colnames} and {by_cfitsio.dtype.names}")
        if got_units != units:
            fail(named, f"units read as {got_units}")
        default = Table.read(os.path.join(work, plain), hdu=1)
        if named == "named.fits":
            default = default[numpy.isin(default["ZONE"], [1, 4])]
        if any((numpy.asarray(table[a]) != numpy.asarray(default[b])).any()
               for a, b in zip(leading + names, default.colnames)):
            fail(named, f"values differ from {plain}'s")
        kinds = [by_cfitsio[name].dtype.kind for name in ("RA", "DEC", "HPX29")]
        if kinds != ["f", "f", "i"] or not numpy.array_equal(by_cfitsio["RA"], table["RA"]):
            fail(named, f"RA, DEC, HPX29 read as {kinds}, or astropy's RA not fitsio's")
        if shutil.which("stilts"):
            counted = subprocess.run(["stilts", "tpipe", f"in={path}", "omode=count"],
                                     capture_output=True, text=True)
            if counted.stdout.split()[:2] != ["columns:", str(len(leading + names))]:
                fail(named, f"STILTS reads it as {counted.stdout!r} {counted.stderr[-300:]}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"{len(zones)} zones: fitsverify, astropy, fitsio, csv"
      + (" and STILTS" if shutil.which("stilts") else "") + " agree with the text lines")
