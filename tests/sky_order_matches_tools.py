#!/usr/bin/python3
"""A catalogue table in sky order (--order sky) holds the rows of the same
table in zone order, stably sorted by HPX29, nothing else changed; its
HEALPIX index points at each pixel's first row and counts its rows; ZONES
still counts each zone's rows, FIRST_ROW null; fitsverify, astropy (every
checksum), fitsio and STILTS, where installed, read it; and no file is
left beside it. Zones of many chunks, zones with the same stars (ties
across zones), rows without a position (HPX29 -1) and 1 and 4 jobs.

    sky_order_matches_tools.py ZONECONV MAKE_ZONE [EMULATOR...]
"""
import os
import shutil
import subprocess
import sys
import tempfile

import fitsio
import numpy
from astropy.io import fits

program, make_zone, *emulator = [os.path.abspath(p) if n < 2 else p
                                 for n, p in enumerate(sys.argv[1:])]

# Zone 1 spans several sorted chunks; 2 and 4 are the same stars (every key
# a tie between them); 3 has mostly no position (any bytes). All north of
# the equator, so that the southern pixels are empty.
zones = {
    1: ["--sky", "band:0:324000000", "60000", "3"],
    2: ["--sky", "band:0:100000000", "3000", "5"],
    3: ["--full-range", "2000", "7"],
    4: ["--sky", "band:0:100000000", "3000", "5"],
}
COLUMNS = "1 RAmas mas ra\n2 DEmas mas dec\n"
failures = []


def run(*command, cwd):
    return subprocess.run(command, cwd=cwd, check=True, capture_output=True)


def check(what, holds):
    if not holds:
        failures.append(what)


def healpix_order(rows):
    """The largest K <= 7 with 12 * 4^K <= max(12, rows // 64)."""
    room = max(12, rows // 64)
    return max(k for k in range(8) if 12 * 4 ** k <= room)


with tempfile.TemporaryDirectory() as work:
    os.mkdir(os.path.join(work, "zones"))
    for zone, arguments in zones.items():
        run(make_zone, *arguments[:-1], f"zones/z{zone:03d}", arguments[-1], cwd=work)
    with open(os.path.join(work, "cols.txt"), "w") as description:
        description.write(COLUMNS)
    listed = ",".join(str(zone) for zone in zones)
    common = ["-q", "-p", "zones/", "--columns", "cols.txt"]
    run(*emulator, program, *common, "--into", "zone.fits", listed, cwd=work)
    with fits.open(os.path.join(work, "zone.fits"), checksum=True) as table:
        by_zone = table["CATALOGUE"].data.copy()
        zone_rows = list(table["ZONES"].data["ROWS"])
    expected = by_zone[numpy.argsort(by_zone["HPX29"], kind="stable")]

    for jobs in ("1", "4"):
        name = f"sky{jobs}.fits"
        run(*emulator, program, *common, "-j", jobs, "--order", "sky", "--into", name, listed,
            cwd=work)
        path = os.path.join(work, name)
        verified = subprocess.run(["fitsverify", "-q", path], capture_output=True, text=True)
        check(f"{name}: fitsverify: {verified.stdout.strip()}", verified.returncode == 0)
        with fits.open(path, checksum=True) as table:
            check(f"{name}: HDUs {[hdu.name for hdu in table]}",
                  [hdu.name for hdu in table] == ["PRIMARY", "CATALOGUE", "ZONES", "HEALPIX"])
            rows = table["CATALOGUE"].data
            check(f"{name}: ROWORDER", table["CATALOGUE"].header.get("ROWORDER") == "HPX29")
            check(f"{name}: not the zone-order rows stably sorted by HPX29",
                  rows.tobytes() == expected.tobytes())
            zones_hdu = table["ZONES"]
            check(f"{name}: ZONES ROWS {list(zones_hdu.data['ROWS'])}",
                  list(zones_hdu.data["ROWS"]) == zone_rows)
            check(f"{name}: FIRST_ROW not null", zones_hdu.header.get("TNULL2") == 0
                  and (zones_hdu.data["FIRST_ROW"] == 0).all())
            index = table["HEALPIX"]
            order = index.header["HPXORDER"]
            check(f"{name}: HPXORDER {order}", order == healpix_order(len(rows)))
            check(f"{name}: NSIDE, ORDERING", index.header["NSIDE"] == 2 ** order
                  and index.header["ORDERING"] == "NESTED")
            keys = numpy.array(rows["HPX29"], dtype=numpy.int64)
            no_pixel = int((keys == -1).sum())
            check(f"{name}: NOPIXEL {index.header['NOPIXEL']}, not {no_pixel}",
                  index.header["NOPIXEL"] == no_pixel and no_pixel > 0)
            first = numpy.array(index.data["FIRST_ROW"], dtype=numpy.int64)
            counts = numpy.array(index.data["ROWS"], dtype=numpy.int64)
            check(f"{name}: {len(counts)} pixels", len(counts) == 12 * 4 ** order)
            pixels = keys[no_pixel:] >> (2 * (29 - order))
            check(f"{name}: pixel counts",
                  (numpy.bincount(pixels, minlength=len(counts)) == counts).all())
            check(f"{name}: counts sum to the rows with a pixel",
                  int(counts.sum()) == len(rows) - no_pixel)
            starts = no_pixel + 1 + numpy.concatenate(([0], numpy.cumsum(counts)[:-1]))
            check(f"{name}: FIRST_ROW is not each pixel's first row", (first == starts).all())
            check(f"{name}: an empty pixel among them", (counts == 0).any() or order == 0)
            check(f"{name}: FIRST_ROW decreases", (numpy.diff(first) >= 0).all())
            filled = counts > 0
            check(f"{name}: a pixel's first row is another's",
                  (pixels[first[filled] - 1 - no_pixel] == numpy.nonzero(filled)[0]).all())
        by_fitsio = fitsio.read(path, ext="CATALOGUE")
        check(f"{name}: fitsio reads other rows", by_fitsio.tobytes() == expected.tobytes())
        check(f"{name}: fitsio reads another index", (fitsio.read(path, ext="HEALPIX")["FIRST_ROW"]
                                                      == first).all())
        if shutil.which("stilts"):
            counted = subprocess.run(["stilts", "tpipe", f"in={path}#3", "omode=count"],
                                     capture_output=True, text=True)
            check(f"{name}: STILTS: {counted.stdout.strip()} {counted.stderr[-300:]}",
                  counted.returncode == 0 and counted.stdout.split()[-1] == str(len(counts)))
    left = sorted(set(os.listdir(work)) - {"zones", "cols.txt", "zone.fits", "sky1.fits",
                                           "sky4.fits"})
    check(f"left beside the tables: {left}", not left)

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
