#!/usr/bin/python3
"""Cone searches in a table in sky order (zoneconv --order sky): through
its HEALPIX index, with healpy's query_disc, and by a full scan of the
same memory-mapped table with astropy. Each cone's stars must be the same
both ways; prints each way's median time over the cones and the median
of the ratios scan/index.

    cone_search.py TABLE [RADIUS_DEGREES [ROUNDS]]
"""
import statistics
import sys
import time

import healpy
import numpy
from astropy.io import fits

table = sys.argv[1]
radius = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
# Centres over the sky: the equator, mid-latitudes, across RA 0, beside a pole.
CENTRES = [(150.0, 2.0), (10.0, -35.0), (0.2, 45.0), (275.0, -60.0), (33.0, 88.5)]


def inside(ra, dec, centre):
    """Whether each star lies within radius of centre (a unit vector)."""
    return healpy.ang2vec(ra, dec, lonlat=True) @ centre >= numpy.cos(numpy.radians(radius))


def through_index(stars, first_row, rows, order, ra, dec):
    centre = healpy.ang2vec(ra, dec, lonlat=True)
    pixels = healpy.query_disc(2**order, centre, numpy.radians(radius), inclusive=True, nest=True)
    # Pixels next to each other in the nested order are rows next to each
    # other in the table: one slice for each run of them.
    pixels = numpy.sort(pixels)
    runs = numpy.split(pixels, numpy.flatnonzero(numpy.diff(pixels) != 1) + 1)
    found = []
    for run in runs:
        start = first_row[run[0]] - 1
        end = first_row[run[-1]] - 1 + rows[run[-1]]
        if end > start:
            near = stars[start:end]
            found.append(start + numpy.flatnonzero(inside(near["RA"], near["DEC"], centre)))
    return numpy.sort(numpy.concatenate(found)) if found else numpy.empty(0, numpy.int64)


def full_scan(stars, ra, dec):
    return numpy.flatnonzero(inside(stars["RA"], stars["DEC"], healpy.ang2vec(ra, dec, lonlat=True)))


with fits.open(table, memmap=True) as hdus:
    stars = hdus["CATALOGUE"].data
    index = hdus["HEALPIX"]
    order = index.header["HPXORDER"]
    first_row, rows = index.data["FIRST_ROW"], index.data["ROWS"]
    times = {"index": [], "scan": []}
    ratios = []
    for ra, dec in CENTRES:
        best = {}
        for way, search in (("index", lambda: through_index(stars, first_row, rows, order, ra, dec)),
                            ("scan", lambda: full_scan(stars, ra, dec))):
            runs = []
            for _ in range(rounds):
                start = time.perf_counter()
                found = search()
                runs.append(time.perf_counter() - start)
            best[way] = (statistics.median(runs), found)
        if not numpy.array_equal(best["index"][1], best["scan"][1]):
            sys.exit(f"cone at {ra} {dec}: the index finds {len(best['index'][1])} stars, "
                     f"the scan {len(best['scan'][1])}")
        times["index"].append(best["index"][0])
        times["scan"].append(best["scan"][0])
        ratios.append(best["scan"][0] / best["index"][0])
        print(f"  cone at ({ra}, {dec}), {radius} deg: {len(best['index'][1])} stars, "
              f"index {best['index'][0] * 1e3:.2f} ms, scan {best['scan'][0] * 1e3:.1f} ms")
    print(f"{len(stars)} rows, HPXORDER {order}: index median {statistics.median(times['index']) * 1e3:.2f} ms, "
          f"full scan median {statistics.median(times['scan']) * 1e3:.1f} ms, "
          f"median ratio scan/index {statistics.median(ratios):.0f}; the same stars each time")
