#!/usr/bin/python3
"""How long the field's tools take to load one zone's converted files:
the FITS table with astropy and fitsio, the CSV file and the text lines
with pandas. Each the best of RUNS (3) loads; the text lines once, as they
take long.

    load_times.py TEXT FITS CSV [RUNS]
"""
import sys
import time

import fitsio
import pandas
from astropy.io import fits
from astropy.table import Table

text, fits_file, csv_file = sys.argv[1:4]
runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
with fits.open(fits_file) as hdus:
    widths = [int(hdus["ZONE"].header[f"TDISP{n}"][1:]) for n in range(1, 24)]


def best(load, times=runs):
    seconds = []
    for _ in range(times):
        start = time.perf_counter()
        rows = len(load())
        seconds.append(time.perf_counter() - start)
    return min(seconds), rows


for name, load, times in [
    ("FITS, astropy Table.read", lambda: Table.read(fits_file, hdu="ZONE"), runs),
    ("FITS, fitsio.read", lambda: fitsio.read(fits_file, ext="ZONE"), runs),
    ("CSV, pandas read_csv", lambda: pandas.read_csv(csv_file), runs),
    ("text, pandas read_fwf", lambda: pandas.read_fwf(text, widths=widths, header=None), 1),
]:
    seconds, rows = best(load, times)
    print(f"{name}: {seconds:.3f} s for {rows} rows")
