#!/usr/bin/python3
"""Every example of the README and the manual page runs as written.

The README's code blocks (indented or fenced) and the manual page's
.nf/.fi blocks are each either run or skipped for a stated reason, as the
tables EXAMPLES and SKIPPED below say, keyed by the block's first line
(runs of blanks read as one); a block in neither table fails, and so does
an entry that matches no block.
Each example runs in a directory of its own, on zones made by make_zone
with the star counts the text shows, and with the built zoneconv first on
PATH:

- shell commands must succeed; a manual-page line "$ COMMAND" must print
  on standard output the lines that follow it;
- a dialogue transcript is typed at a pseudo-terminal, each reply after its
  prompt, and the terminal must show the transcript;
- a file's contents shown after an example are those it left;
- Python examples run under /usr/bin/python3 and must print or hold what
  the text says.

A shown line "..." stands for any lines, "text ..." for a line that starts
with the text and any lines after it. Blanks at the ends of lines are not
compared: the manual page cannot show them.

    examples_run_as_written.py README MANUAL_PAGE ZONECONV MAKE_ZONE
"""
import csv
import difflib
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

readme_path, manual_path, program, make_zone = sys.argv[1:]
SOURCE = os.path.dirname(os.path.abspath(readme_path))
PYTHON = "/usr/bin/python3"


@dataclass
class Block:
    where: str  # document:line
    lines: list
    language: str = ""

    @property
    def key(self):
        first = next(line for line in self.lines if line.strip())
        return " ".join(first.split())


# Documents


def indentation(line):
    return len(line) - len(line.lstrip(" "))


def readme_blocks(path):
    """The fenced and indented code blocks of a Markdown file. An indented
    block sits four columns in from the text around it: a list item's text
    is indented by its marker."""
    lines = open(path, encoding="utf-8").read().split("\n")
    name = os.path.basename(path)
    blocks = []
    context = 0
    after_blank = True
    i = 0
    while i < len(lines):
        line = lines[i]
        fence = re.match(r"( *)(```+)(.*)$", line)
        if fence:
            end = i + 1
            while end < len(lines) and lines[end].strip() != fence[2]:
                end += 1
            body = [text[len(fence[1]):] for text in lines[i + 1:end]]
            blocks.append(Block(f"{name}:{i + 1}", body, fence[3].strip()))
            i, after_blank = end + 1, False
            continue
        if not line.strip():
            i, after_blank = i + 1, True
            continue
        if after_blank and indentation(line) >= context + 4:
            end = i
            while end < len(lines) and (not lines[end].strip()
                                        or indentation(lines[end]) >= context + 4):
                end += 1
            while not lines[end - 1].strip():
                end -= 1
            blocks.append(Block(f"{name}:{i + 1}", [text[context + 4:] for text in lines[i:end]]))
            i = end
            continue
        item = re.match(r" *(?:[-*+]|\d+[.)]) +", line)
        context = len(item[0]) if item else indentation(line)
        after_blank = False
        i += 1
    return blocks


ROFF_CHARACTERS = {"aq": "'", "'e": "é", "`e": "è", "`a": "à", "mu": "×"}


def unroff(line, where):
    """A line of a no-fill block as the manual page shows it."""
    def character(escape):
        text = escape[1]
        if text in ("fB", "fI", "fR", "fP", "&"):
            return ""
        if text == "e":
            return "\\"
        if text == "-":
            return "-"
        if text.startswith("(") and text[1:] in ROFF_CHARACTERS:
            return ROFF_CHARACTERS[text[1:]]
        raise ValueError(f"{where}: escape \\{text} not known to this test")
    return re.sub(r"\\(f[BIRP]|\(..|.)", character, line)


def manual_blocks(path):
    """The manual page's no-fill blocks (.nf to .fi, .EX to .EE)."""
    lines = open(path, encoding="utf-8").read().split("\n")
    name = os.path.basename(path)
    blocks = []
    for i, line in enumerate(lines):
        if line in (".nf", ".EX"):
            end = lines.index(".fi" if line == ".nf" else ".EE", i)
            where = f"{name}:{i + 2}"
            blocks.append(Block(where, [unroff(text, where) for text in lines[i + 1:end]]))
    return blocks


# What an example runs on


def catalogue(shown=None):
    """Zones 1 to 288 of 10 stars each, but for the shown ones: {1: 212345}
    is zone 1 of that many stars, {2: None} no zone 2."""
    zones = {zone: 10 for zone in range(1, 289)} | (shown or {})
    return {zone: count for zone, count in zones.items() if count is not None}


@dataclass
class Fixture:
    zones: dict = field(default_factory=dict)  # zone number -> stars in zones/zNNN
    directories: tuple = ()
    files: dict = field(default_factory=dict)  # name here -> file of the project
    prepare: tuple = ()  # shell commands that make what the example reads
    sky_zones: dict = field(default_factory=dict)  # the same, at sky positions in the zone


made_zones = {}


def zone_of(count, cache, sky_zone=None):
    """A zone file of count stars: catalogue-like records, or with sky_zone
    records at positions in that zone of 288 (its own seed, so that no two
    zones share a star)."""
    made = (count, sky_zone)
    if made not in made_zones:
        made_zones[made] = os.path.join(cache, f"zone-{count}-{sky_zone}")
        sky = [] if sky_zone is None else ["--sky", f"zone:{sky_zone}:288"]
        seed = [] if sky_zone is None else [str(sky_zone)]
        subprocess.run([make_zone, *sky, str(count), made_zones[made], *seed], check=True)
    return made_zones[made]


def set_up(fixture, work, cache):
    for directory in fixture.directories:
        os.makedirs(os.path.join(work, directory))
    if fixture.zones or fixture.sky_zones:
        os.makedirs(os.path.join(work, "zones"))
    for zone, count in fixture.zones.items():
        shutil.copyfile(zone_of(count, cache), os.path.join(work, "zones", f"z{zone:03d}"))
    for zone, count in fixture.sky_zones.items():
        shutil.copyfile(zone_of(count, cache, zone), os.path.join(work, "zones", f"z{zone:03d}"))
    for name, source in fixture.files.items():
        os.makedirs(os.path.join(work, os.path.dirname(name)), exist_ok=True)
        shutil.copyfile(os.path.join(SOURCE, source), os.path.join(work, name))
    for command in fixture.prepare:
        subprocess.run(["bash", "-ec", command], cwd=work, env=ENVIRONMENT, check=True,
                       capture_output=True)


# Comparing what was shown with what came


def shown_matches(shown, actual):
    """None when the actual text is what the shown lines show, else a diff."""
    def lines(text):
        return [line.rstrip() for line in text.split("\n")]
    shown = lines("\n".join(shown).rstrip("\n"))
    actual = lines(actual.rstrip("\n"))
    pattern = re.escape("\n".join(shown)).replace(r"\.\.\.", "(?s:.*)")
    if re.fullmatch(pattern, "\n".join(actual)):
        return None
    return "\n".join(difflib.unified_diff(shown, actual[:len(shown) + 5], "shown", "actual",
                                          lineterm=""))


def leaves(*names):
    def check(work):
        missing = [name for name in names if not os.path.isfile(os.path.join(work, name))]
        return f"left no {', '.join(missing)}" if missing else None
    return check


def catalogue_lines(name, count):
    """The converted file holds count lines of 125 characters, each ended
    by a carriage return and a line feed."""
    def check(work):
        with open(os.path.join(work, name), "rb") as converted:
            content = converted.read()
        lines = content.split(b"\r\n")
        if lines[-1] != b"" or len(lines) - 1 != count or any(
                len(line) != 125 or b"\n" in line for line in lines[:-1]):
            return f"{name} is not {count} lines of 125 characters: {content[:300]!r}"
        return None
    return check


def declinations_in_degrees(printed, work):
    """Five declinations in degrees: the first F2 values over 3600000."""
    with open(os.path.join(work, "out/007.csv"), newline="") as table:
        first = [int(row["F2"]) / 3_600_000 for _, row in zip(range(5), csv.DictReader(table))]
    numbers = re.fullmatch(r"\s*\[([-+0-9.e\s]+)\]\s*deg\s*", printed)
    if not numbers or len(numbers[1].split()) != 5:
        return f"printed {printed!r}, not five values in degrees"
    values = [float(number) for number in numbers[1].split()]
    if any(abs(value - expected) > 1e-6 * max(1, abs(expected))
           for value, expected in zip(values, first)):
        return f"printed {values}, not the declinations {first}"
    return None


# How an example runs


class Failure(Exception):
    pass


@dataclass
class Shell:
    """Commands, all of which succeed. Where the block shows "$ COMMAND"
    lines, each prints the lines that follow it on standard output."""
    fixture: Fixture
    check: object = None  # work directory -> what is wrong, or None

    def run(self, block, work):
        if any(line.startswith("$ ") for line in block.lines):
            steps = []
            for line in block.lines:
                if line.startswith("$ "):
                    steps.append((line[2:], []))
                else:
                    steps[-1][1].append(line)
        else:
            steps = [("\n".join(block.lines), None)]
        for command, shown in steps:
            done = subprocess.run(["bash", "-ec", command], cwd=work, env=ENVIRONMENT,
                                  capture_output=True, text=True, timeout=60)
            if done.returncode != 0:
                raise Failure(f"exit status {done.returncode} from {command!r}:\n"
                              + done.stderr[-1000:])
            if shown is not None:
                wrong = shown_matches(shown, done.stdout)
                if wrong:
                    raise Failure(f"{command!r} printed what is not shown:\n{wrong}")
        if self.check:
            wrong = self.check(work)
            if wrong:
                raise Failure(wrong)


PROMPT = re.compile(r"((?:pathz  |fnbase )= \S*) *(.*)|(zn = )(.*)")


def converse(command, replies, work):
    """Runs the command at a pseudo-terminal, typing each reply once the
    output ends with its prompt; what the terminal showed, its lines ended
    by line feeds, and the exit status."""
    master, slave = pty.openpty()
    process = subprocess.Popen(["bash", "-c", command], cwd=work, env=ENVIRONMENT,
                               stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    shown = b""

    def read(until, seconds):
        nonlocal shown
        deadline = time.monotonic() + seconds
        while not until():
            ready, _, _ = select.select([master], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                return False
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the program has ended
                return False
            if not chunk:
                return False
            shown += chunk
        return True

    try:
        for prompt, reply in replies:
            typed = len(shown)
            waiting = re.compile(re.escape(prompt.encode()) + rb" *\Z")
            if not read(lambda: waiting.search(shown, typed), 10):
                process.kill()
                break
            read(lambda: False, 0.02)  # the rest of the prompt, if it comes late
            os.write(master, reply.encode() + b"\n")
        read(lambda: False, 10 if process.poll() is None else 0.5)
        status = process.wait(10)
    finally:
        os.close(master)
        if process.poll() is None:
            process.kill()
            process.wait()
    return shown.decode("utf-8", "replace").replace("\r", ""), status


@dataclass
class Dialogue:
    """A transcript of the dialogue at a terminal: the lines that start
    with a prompt end with the reply typed."""
    fixture: Fixture
    check: object = None

    def run(self, block, work):
        lines = block.lines
        command = "zoneconv"
        if lines[0].startswith("$ "):
            command, lines = lines[0][2:], lines[1:]
        replies = []
        for line in lines:
            prompt = PROMPT.fullmatch(line.rstrip())
            if prompt:
                replies.append((prompt[1], prompt[2]) if prompt[1] else (prompt[3], prompt[4]))
        shown, status = converse(command, replies, work)
        wrong = shown_matches(lines, shown)
        if wrong:
            raise Failure(f"the terminal showed what is not shown:\n{wrong}")
        if status != 0:
            raise Failure(f"exit status {status}")
        if self.check:
            wrong = self.check(work)
            if wrong:
                raise Failure(wrong)


@dataclass
class Contents:
    """The contents of a file that the example before it in the document
    left, its lines ended by a carriage return and a line feed."""
    name: str
    fixture: Fixture = None

    def run(self, block, work):
        if work is None:
            raise Failure(f"no example before it left {self.name}")
        with open(os.path.join(work, self.name), "rb") as left:
            content = left.read()
        if re.search(rb"(?<!\r)\n", content):
            raise Failure(f"{self.name} has lines not ended by CR LF: {content[:200]!r}")
        wrong = shown_matches(block.lines, content.decode("utf-8").replace("\r\n", "\n"))
        if wrong:
            raise Failure(f"{self.name} holds what is not shown:\n{wrong}")


@dataclass
class Python:
    """A Python example, run by /usr/bin/python3; then, in its namespace,
    the statements that hold what its text says, and a check of what it
    printed."""
    fixture: Fixture
    holds: str = ""
    prints: object = None  # (standard output, work directory) -> what is wrong, or None

    def run(self, block, work):
        script = "\n".join(block.lines) + "\n\n# What the text says of it.\n" + self.holds
        done = subprocess.run([PYTHON, "-c", script], cwd=work, env=ENVIRONMENT,
                              capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise Failure(f"exit status {done.returncode}:\n{done.stderr[-1500:]}")
        wrong = self.prints(done.stdout, work) if self.prints else (
            done.stdout and f"printed {done.stdout[:300]!r}")
        if wrong:
            raise Failure(wrong)


# The examples


# Zone 7 converted into each format, for the examples that read it.
ZONE_7_CONVERTED = Fixture(zones={7: 2000}, directories=("out",), prepare=tuple(
    f"zoneconv -q -p zones/ -f out/ --format {form} 7" for form in ("text", "fits", "csv")))
# The whole catalogue into one table of each format.
CATALOGUE_TABLES = Fixture(catalogue(), prepare=(
    "zoneconv -q -p zones/ --into cat.fits 1-288", "zoneconv -q -p zones/ --into cat.csv 1-288"))
# Zones 1 to 3, each a FITS file, for the example that reads them all.
ZONES_1_TO_3_AS_FITS = Fixture(zones={1: 100, 2: 200, 3: 300}, directories=("out",),
                               prepare=("zoneconv -q -p zones/ -f out/ --format fits 1-3",))
# The README's cols.txt, of "Naming the columns": RA and DEC from fields 1 and 2.
COLUMNS = ("printf '1 RAmas mas ra\\n2 DEmas mas dec\\n12 PMRAc mas/yr\\n' > cols.txt",)
# Every zone at its sky positions, 2000 stars each: some 28 stars in a cone of
# 1 degree, and a first pixel's first row among them at every order.
SKY_ZONES = {zone: 2000 for zone in range(1, 289)}
# The values printed, as the CSV file holds them.
PRINTED_VALUES = """
import numpy
printed = numpy.loadtxt("out/007.csv", delimiter=",", skiprows=1, dtype=numpy.int64, ndmin=2)
"""

# The text shows zones/z001 of 212345 stars and zones/z002 of 198230, or
# not there; the other zones are small.
PIPED_DIALOGUE = Shell(Fixture(catalogue({1: 212345, 2: None}), ("out",)))


def fits_tables(name, *names):
    """The FITS file's HDUs are the primary one and the tables named."""
    def check(work):
        from astropy.io import fits
        with fits.open(os.path.join(work, name)) as hdus:
            found = [hdu.name for hdu in hdus]
        return None if found == ["PRIMARY", *names] else f"{name} holds the HDUs {found}"
    return check


def self_matches(name, table, zones):
    """The matched pairs are the table's rows of the zones, each paired with
    itself: every column of the pair the same, the separation 0."""
    def check(work):
        from astropy.table import Table
        pairs = Table.read(os.path.join(work, name))
        rows = Table.read(os.path.join(work, table), hdu="CATALOGUE")
        rows = rows[[zone in zones for zone in rows["ZONE"]]]
        stars = f"the stars of zones {zones[0]}-{zones[-1]} in {table}"
        if len(pairs) != len(rows) or not len(rows):
            return f"{name} holds {len(pairs)} pairs, not {stars}: {len(rows)}"
        unequal = [column for column in rows.colnames
                   if (pairs[f"{column}_1"] != pairs[f"{column}_2"]).any()]
        if unequal or (pairs["Separation"] != 0).any():
            return f"{name} pairs stars not with themselves: {unequal} differ"
        paired = sorted(zip(*(pairs[f"{column}_1"].tolist() for column in rows.colnames)))
        if paired != sorted(zip(*(rows[column].tolist() for column in rows.colnames))):
            return f"{name} pairs other stars than {stars}"
        return None
    return check


def fits_cards(name, *cards):
    """The FITS file's headers hold the cards, each 80 characters."""
    def check(work):
        with open(os.path.join(work, name), "rb") as table:
            header = table.read(5 * 2880).decode("latin-1")  # data after the headers
        found = {header[at:at + 80].rstrip() for at in range(0, len(header), 80)}
        missing = [card for card in cards if card not in found]
        return f"{name} lacks the cards {missing}" if missing else None
    return check


EXAMPLES = {
    "zoneconv -p zones/ -f out/ 1-288":
        Shell(Fixture(catalogue(), ("out",)), leaves("out/001", "out/288")),
    # The quick start makes its zones with the project's build/make_zone.
    "mkdir -p zones out":
        Shell(Fixture(prepare=(f"mkdir build && ln -s '{make_zone}' build/make_zone",)),
              lambda work: catalogue_lines("out/001", 2000)(work)
              or catalogue_lines("out/002", 3000)(work)),
    # The README's dialogue, started in the project's directory.
    r"pathz = D:\qz\ samples/":
        Dialogue(Fixture(files={"samples/z001": "samples/z001"}), catalogue_lines("qzc001", 40)),
    "$ zoneconv -j 2 -p zones/ -f out/ 1-288":
        Shell(Fixture(catalogue({1: 212345, 2: 198230}), ("out",))),
    "$ zoneconv":
        Dialogue(Fixture({7: 1523}, ("out",)), leaves("out/c007")),
    r"{ printf 'zones/\nout/\n'; seq 1 288; echo 0; } | zoneconv > log": PIPED_DIALOGUE,
    r"$ { printf 'zones/\nout/\n'; seq 1 288; echo 0; } | zoneconv > log": PIPED_DIALOGUE,
    "pathz = D:\\qz\\":
        Contents("log"),
    "import numpy as np":
        Python(ZONE_7_CONVERTED, holds=PRINTED_VALUES + """
assert stars.shape == printed.shape and (stars.to_numpy() == printed).all(), "read_fwf misreads"
assert table.shape == printed.shape and (table == printed).all(), "genfromtxt misreads"
assert (declination_degrees == printed[:, 1] / 3_600_000).all(), "not the declinations"
"""),
    "zoneconv -p zones/ --into cat.fits 1-288":
        Shell(Fixture(catalogue(), ()), leaves("cat.fits")),
    "$ zoneconv -p zones/ --into cat.fits 1-288":
        Shell(Fixture(catalogue({1: 212345, 2: 198230}), ())),
    "from astropy.table import Table":
        Python(CATALOGUE_TABLES, prints=lambda printed, work: None if printed.strip() == "10 {7}"
               else f"printed {printed!r}, not 10 stars of zone 7"),
    "import pandas":
        Python(CATALOGUE_TABLES, prints=lambda printed, work: None if "5    10" in printed
               else f"printed {printed!r}, not 10 stars a zone"),
    "import astropy.units as u":
        Python(ZONE_7_CONVERTED, prints=declinations_in_degrees),
    "import glob":
        Python(ZONES_1_TO_3_AS_FITS, holds="""
assert list(stars.columns) == ["ZONE"] + [f"F{n}" for n in range(1, 24)], list(stars.columns)
means = stars.groupby("ZONE")["F2"].mean().compute()
assert list(means.index) == [1, 2, 3], "not the zones of the ZONE keywords"
for number in (1, 2, 3):
    by_astropy = Table.read(f"out/{number:03}.fits")["F2"].mean()
    assert abs(means[number] - by_astropy) < 1e-6, (number, means[number], by_astropy)
""", prints=lambda printed, work: None if printed.startswith("3 600\n")
               else f"printed {printed!r}, not 3 partitions of 600 stars"),
    "cat > cols.txt <<'END'":
        Shell(Fixture({7: 100}, ("out",)), fits_cards(
            "out/007.fits", "TTYPE1  = 'RAmas   '", "TUNIT1  = 'mas     '",
            "TTYPE2  = 'DEmas   '", "TUNIT2  = 'mas     '", "TTYPE3  = 'F3      '",
            "TTYPE12 = 'PMRAc   '", "TUNIT12 = 'mas/yr  '")),
    "zoneconv -p zones/ --columns cols.txt --order sky --into sky.fits 1-288":
        Shell(Fixture(sky_zones=SKY_ZONES, prepare=COLUMNS),
              fits_cards("sky.fits", "ROWORDER= 'HPX29   '           / rows ascending by HPX29")),
    # In the directory of the example before it, which made sky.fits.
    "import healpy":
        Python(None, holds="""
with fits.open("sky.fits") as table:
    scanned = within(table["CATALOGUE"].data, centre, radius)
    assert len(scanned) >= 20, f"only {len(scanned)} stars in the cone: a fixture too small"
    assert sorted(numpy.asarray(cone).tolist()) == sorted(numpy.asarray(scanned).tolist()), \\
        f"the index gives {len(cone)} stars, not the {len(scanned)} a full scan finds"
print("scanned", len(scanned))
""", prints=lambda printed, work: None if re.fullmatch(
            r"(\d+) stars within 1 degree of \(180, 0\)\nscanned \1\n", printed)
            else f"printed {printed!r}, not the stars a full scan finds"),
    "from astropy.coordinates import SkyCoord":
        Python(Fixture(sky_zones={7: 2000}, directories=("out",), prepare=COLUMNS + (
            "zoneconv -q -p zones/ -f out/ --format fits --columns cols.txt 7",)), holds="""
assert (sky.ra.deg == stars["RA"].value).all() and (sky.dec.deg == stars["DEC"].value).all(), \\
    "not the positions of the RA and DEC columns"
""", prints=lambda printed, work: None if printed.startswith("<SkyCoord (ICRS): (ra, dec) in deg")
               and printed.count("(") == 5 else f"printed {printed!r}, not three positions"),
    "zoneconv -p zones/ --columns cols.txt --into a.fits 1-10":
        Shell(Fixture(sky_zones={zone: 200 for zone in range(1, 16)}, prepare=COLUMNS),
              self_matches("pairs.fits", "a.fits", range(5, 11))),
    "$ zoneconv -p zones/ --columns cols.txt --order sky --into sky.fits 1-288":
        Shell(Fixture(catalogue({1: 212345, 2: 198230}), prepare=COLUMNS),
              fits_tables("sky.fits", "CATALOGUE", "ZONES", "HEALPIX")),
    "import pandas as pd":
        Python(ZONE_7_CONVERTED, holds=PRINTED_VALUES + """
assert list(stars.columns) == [f"F{n}" for n in range(1, 24)], list(stars.columns)
assert all(kind.kind == "i" for kind in stars.dtypes), stars.dtypes
assert (stars.to_numpy() == printed).all(), "read_csv misreads"
"""),
}

BUILDS = "builds or installs the project, which the tests run on once it is built"
SKIPPED = {
    "bash scripts/setup # cmake and g++, if missing":
        BUILDS + "; installing the package needs root",
    "cmake --install build --prefix ~/.local":
        BUILDS + "; install_puts_program_and_documents installs a build",
    "cmake --preset windows-i686 -DBUILD_TESTING=OFF":
        BUILDS + ", for Windows, with mingw-w64 (scripts/test-windows)",
    "bash scripts/run":
        BUILDS + ", then starts the dialogue at a terminal",
    "bash scripts/test":
        BUILDS + " and runs every test, this one among them",
    "C:\\catalogue> zoneconv":
        "a Windows console",
    "Usage: zoneconv [OPTION]... ZONE...":
        "the help, held word for word to the program's by help_matches_readme",
    "10, 11, 5, 4, 4, 3, 3, 3, 3, 6, 6, 8, 6, 4, 4, 4, 4, 11, 6, 6, 6, 4, 4":
        "the columns' widths, which the pandas example reads by",
    "zoneconv: 282 of 288 zones converted, 30490631 stars; not converted: 17,42,99-101":
        "a sample summary, of a catalogue of 30 million stars (1.3 GB of zones)",
    "zoneconv: zones/z009: No such file or directory":
        "sample messages, of failures (a full disk, another writer) that no command shown makes",
    "zoneconv: write error: No space left on device":
        "a sample message, of a full standard output",
    "Exception EInOutError dans le module zoneconv dans 00012345.":
        "a sample report, made by no command shown; its place in the program is any",
}


def main():
    documents = [readme_blocks(readme_path), manual_blocks(manual_path)]
    used = set()
    failures = []
    counts = {"run": 0, "skipped": 0}
    os.makedirs(os.path.join(WORK, "cache"))
    for number, blocks in enumerate(documents):
        last_work = None
        for index, block in enumerate(blocks):
            key = block.key
            used.add(key)
            if key in SKIPPED:
                counts["skipped"] += 1
                continue
            example = EXAMPLES.get(key)
            if example is None:
                failures.append(f"{block.where}: an example neither run nor skipped, "
                                f"first line {key!r}: add it to EXAMPLES or SKIPPED")
                continue
            counts["run"] += 1
            work = last_work
            if example.fixture is not None:
                work = os.path.join(WORK, f"{number}-{index}")
                os.makedirs(work)
                set_up(example.fixture, work, os.path.join(WORK, "cache"))
            try:
                example.run(block, work)
            except (Failure, OSError, subprocess.TimeoutExpired) as error:
                failures.append(f"{block.where}: {key!r}: {error}")
            last_work = work
    for key in sorted((set(EXAMPLES) | set(SKIPPED)) - used):
        failures.append(f"no example has the first line {key!r} any more: remove its entry")
    if failures:
        print("\n\n".join(failures))
        sys.exit(1)
    print(f"{counts['run']} examples run as written, {counts['skipped']} skipped")


with tempfile.TemporaryDirectory() as WORK:
    bin_directory = os.path.join(WORK, "bin")
    os.makedirs(bin_directory)
    os.symlink(os.path.abspath(program), os.path.join(bin_directory, "zoneconv"))
    ENVIRONMENT = dict(os.environ, PATH=bin_directory + os.pathsep + os.environ["PATH"])
    main()
