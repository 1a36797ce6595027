/*
 * Checks parse_command_line, mostly by tables of argument lists, each with the settings, action or
 * exact message it must give. Every list goes through parsed, which fixes the processor count, and
 * a failing row is named by shown, so one loop can serve a whole table. The tests look only at the
 * command_line returned; the one about sky order also hands its settings to order_without_roles.
 * Messages are compared word for word, so a change of wording in the parser has to be made here
 * too.
 */
#include "batch/command_line/command_line.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/test_system.h"

namespace {

using arguments = std::vector<std::string>;

// What a test says about every argument list: its first words.
std::string shown(const arguments& words) {
  std::string text;
  // The space is put in only once text holds something: {"-q", "7"} is shown as "zoneconv -q 7".
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return "zoneconv " + text;
}

// With a fixed count of 6 processors the results do not vary with the machine, and a jobs of 6 can
// be told from the 2 or 4 that rows ask for. No same_file test is passed, so zone files are
// compared by name alone.
command_line parsed(const arguments& words) { return parse_command_line(words, 6); }

// A single word of zones is enough for a conversion, so every other setting checked on this line
// is a default.
TEST(CommandLine, DefaultsAreTheDialoguesAndTheProcessorsAvailable) {
  command_line line = parsed({"1-3"});
  EXPECT_EQ(line.what, command_line::action::convert);
  EXPECT_EQ(line.settings.pathz, "D:\\qz\\");
  EXPECT_EQ(line.settings.fnbase, "qzc");
  EXPECT_EQ(line.settings.jobs, 6);
  EXPECT_FALSE(line.settings.quiet);
  EXPECT_FALSE(line.settings.no_sync);  // flushed unless asked
  EXPECT_EQ(line.settings.zones, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(parsed({"--no-sync", "1"}).settings.no_sync);
}

TEST(CommandLine, TakesTheOptionsInEveryGnuForm) {
  // The member defaults are the settings the first rows share, so those rows give only their words
  // and must all come to the same result. A row that expects something else lists its values after
  // the words.
  struct form {
    arguments words;
    std::string pathz = "in/";
    std::string fnbase = "out/";
    int jobs = 2;
    bool quiet = true;
  };
  // In "-qj2" the q takes no value, so the letter after it is read as another option, and j takes
  // the rest of the word: quiet, 2 jobs. In "-pin/" the p takes all that follows, "in/". The row
  // with "-p", "-q" expects quiet to be false, which shows that "-q" was used up as the prefix and
  // not read again as an option.
  const form forms[] = {
      {{"-p", "in/", "-f", "out/", "-j", "2", "-q", "7"}},
      {{"--pathz", "in/", "--fnbase", "out/", "--jobs", "2", "--quiet", "7"}},
      {{"--pathz=in/", "--fnbase=out/", "--jobs=2", "-q", "7"}},
      {{"-pin/", "-fout/", "-qj2", "7"}},
      {{"7", "-q", "-j2", "-p", "in/", "-f", "out/"}},
      {{"-q", "-j", "2", "-p", "in/", "-f", "out/", "--", "7"}},
      // Abbreviations, down to one letter while no other option shares it.
      {{"--pa", "in/", "--fn=out/", "--j", "2", "--qui", "7"}},
      {{"--p=in/", "--fn", "out/", "--jo=2", "--q", "7"}},
      // The last of a repeated option counts.
      {{"-j", "1", "-j", "4", "-p", "a/", "--pathz=in/", "-f", "out/", "-j2", "-q", "-q", "7"}},
      // 0 and the default are the processors available, whatever came before.
      {{"-j", "4", "-j", "0", "-p", "in/", "-f", "out/", "7"}, "in/", "out/", 6, false},
      {{"--jobs=0", "7"}, "D:\\qz\\", "qzc", 6, false},
      {{"-j", "99999999999", "7"}, "D:\\qz\\", "qzc", INT_MAX, false},
      // A value is the next word, whatever it looks like; a lone - is a zone.
      {{"-p", "-q", "-f", "--", "7"}, "-q", "--", 6, false},
      {{"-p", "", "--fnbase=", "7"}, "", "", 6, false},
  };
  for (const form& f : forms) {
    command_line line = parsed(f.words);
    // An assertion, since the settings of a refused line say nothing; the parser's own message is
    // printed to tell why it was refused.
    ASSERT_EQ(line.what, command_line::action::convert) << shown(f.words) << ": " << line.error;
    EXPECT_EQ(line.settings.pathz, f.pathz) << shown(f.words);
    EXPECT_EQ(line.settings.fnbase, f.fnbase) << shown(f.words);
    EXPECT_EQ(line.settings.jobs, f.jobs) << shown(f.words);
    EXPECT_EQ(line.settings.quiet, f.quiet) << shown(f.words);
    EXPECT_EQ(line.settings.zones, std::vector<int32_t>{7}) << shown(f.words);
  }
}

// Options are read from left to right, and the first that asks for help or the version, or is
// wrong, settles the result. Zones are judged only after the options.
TEST(CommandLine, HelpAndVersionEndTheOptionsWhereTheyStand) {
  struct form {
    arguments words;
    command_line::action what;
  };
  // "-qh" gets past q and stops at h, so the "-x" after it is never refused, and "-hx" stops
  // before its own x. "1-x" is no zone, yet the --help after it still counts. In the last two rows
  // the wrong option comes first, so the help or version behind it is not reached.
  const form forms[] = {
      {{"--help"}, command_line::action::help},
      {{"-h", "1"}, command_line::action::help},
      {{"--he"}, command_line::action::help},
      {{"-qh", "-x"}, command_line::action::help},
      {{"-hx"}, command_line::action::help},
      {{"1-x", "--help"}, command_line::action::help},
      {{"--version"}, command_line::action::version},
      {{"--v"}, command_line::action::version},
      {{"-V", "-j", "x", "--help"}, command_line::action::version},
      {{"--frobnicate", "--help"}, command_line::action::usage_error},
      {{"-j", "x", "-V"}, command_line::action::usage_error},
  };
  for (const form& f : forms) EXPECT_EQ(parsed(f.words).what, f.what) << shown(f.words);
}

// A message names an option by its full long name even when it was given as a letter or an
// abbreviation, so "-j4x" and "--jo" both speak of '--jobs'. An unknown option is named without
// its value ("--frob=1" gives '--frob'), and one in a group of letters by its letter alone ("-qx"
// gives '-x').
TEST(CommandLine, RefusesBadUseInItsOwnWords) {
  struct form {
    arguments words;
    std::string error;
  };
  // "-7" is taken for an option, but after "--" it is a zone word and gets the message for a bad
  // zone. With "-p in/" the number 7 means in/z007, which clashes with b/z007 listed after it. An
  // empty value is still a value: "--jobs=" is refused as not a number, and "--q=" because quiet
  // takes none.
  const form forms[] = {
      {{}, "no zone to convert"},
      {{"-q", "--"}, "no zone to convert"},
      {{"--frobnicate", "1"}, "unknown option '--frobnicate'"},
      {{"--frob=1", "1"}, "unknown option '--frob'"},
      {{"--=1", "1"}, "unknown option '--'"},
      {{"--pathzz=in/", "1"}, "unknown option '--pathzz'"},
      {{"-x", "1"}, "unknown option '-x'"},
      {{"-qx", "1"}, "unknown option '-x'"},
      {{"-7"}, "unknown option '-7'"},
      {{"1-x"}, "not a zone, a range of zones or a zone file: '1-x'"},
      {{"1", "0"}, "zones start at 1: '0'"},
      {{"3-1"}, "a range goes up: 1-3, not '3-1'"},
      {{"--", "-7"}, "not a zone, a range of zones or a zone file: '-7'"},
      {{"-"}, "not a zone, a range of zones or a zone file: '-'"},
      // A word meant as a zone file gets the form of a zone file's name.
      {{"odd/z001.dat"},
       "not a zone, a range of zones or a zone file: 'odd/z001.dat' (a zone file's name is z and "
       "at least three digits, nothing after them: z001)"},
      {{"zone002"},
       "not a zone, a range of zones or a zone file: 'zone002' (a zone file's name is z and at "
       "least three digits, nothing after them: z001)"},
      {{"1-100001"}, "more than 100000 zones listed, the most a run takes: '1-100001'"},
      {{"-p", "in/", "7", "b/z007"},
       "one zone listed as in/z007 and as b/z007: its converted file can hold only one"},
      {{"-j", "-2", "1"}, "option '--jobs' needs a number, not '-2'"},
      {{"--jo", "many", "1"}, "option '--jobs' needs a number, not 'many'"},
      {{"-j4x", "1"}, "option '--jobs' needs a number, not '4x'"},
      {{"--jobs=", "1"}, "option '--jobs' needs a number, not ''"},
      {{"-j", " 4", "1"}, "option '--jobs' needs a number, not ' 4'"},
      {{"1", "--jobs"}, "option '--jobs' needs a number"},
      {{"1", "-qj"}, "option '--jobs' needs a number"},
      {{"-p"}, "option '--pathz' needs a prefix"},
      {{"1", "--fn"}, "option '--fnbase' needs a prefix"},
      {{"--format", "xml", "1"}, "option '--format' needs text, fits or csv, not 'xml'"},
      // A table's name and --format that disagree.
      {{"--into", "cat.fits", "--format", "csv", "1"},
       "--into cat.fits is a FITS name, not --format csv: drop --format or change the name"},
      {{"--format=fits", "--into", "t/cat.CSV", "1"},
       "--into t/cat.CSV is a CSV name, not --format fits: drop --format or change the name"},
      {{"--into", "cat.fts", "--format", "csv", "1"},
       "--into cat.fts is a FITS name, not --format csv: drop --format or change the name"},
      {{"--into", "cat.fits.txt", "1"},
       "--into cat.fits.txt: say --format fits or csv, or end the name with .fits or .csv"},
      // Sky order is a FITS table's alone.
      {{"--order", "sky", "1"}, "--order sky needs --into"},
      {{"--order=sky", "--into", "cat.csv", "1"}, "--order sky makes a FITS table: cat.csv is CSV"},
      {{"--order", "north", "--into", "cat.fits", "1"},
       "option '--order' needs zone or sky, not 'north'"},
      {{"--quiet=yes", "1"}, "option '--quiet' takes no value"},
      {{"--q=", "1"}, "option '--quiet' takes no value"},
  };
  for (const form& f : forms) {
    command_line line = parsed(f.words);
    // Expectations, not assertions, so that one wrong row does not keep the rows after it from
    // being checked.
    EXPECT_EQ(line.what, command_line::action::usage_error) << shown(f.words);
    EXPECT_EQ(line.error, f.error) << shown(f.words);
  }
}

// Zone order by default, and --order zone wherever --into is or not;
// sky order needs both roles of --columns, read after the line.
TEST(CommandLine, OrderIsZoneUnlessSkyIsAskedWithTheRoles) {
  EXPECT_EQ(parsed({"--into", "cat.fits", "1"}).settings.order, row_order::zone);
  EXPECT_EQ(parsed({"--order", "zone", "1"}).what, command_line::action::convert);
  // The parser accepts sky order without the roles, because the columns are not known until their
  // file is read. order_without_roles is the later check, so a caller has to make it after reading
  // the columns.
  command_line sky = parsed({"--ord", "sky", "--into", "cat.fits", "1"});
  ASSERT_EQ(sky.what, command_line::action::convert) << sky.error;
  EXPECT_EQ(sky.settings.order, row_order::sky);
  const std::string needs_roles = "--order sky needs the ra and dec roles of --columns";
  EXPECT_EQ(order_without_roles(sky.settings), needs_roles);
  // One role alone is not enough, and the message is the same as for none; it goes away only when
  // both fields are set.
  sky.settings.columns.names.ra_field = 1;
  EXPECT_EQ(order_without_roles(sky.settings), needs_roles);
  sky.settings.columns.names.dec_field = 2;
  EXPECT_EQ(order_without_roles(sky.settings), std::nullopt);
}

// The ending of the name picks the format, in capitals or small letters. --format may come before
// or after --into, so the two can be compared only once both have been read.
TEST(CommandLine, IntoTakesTheFormatOfItsNameUnlessToldOne) {
  struct form {
    arguments words;
    output_format format;
  };
  const form forms[] = {
      {{"--into", "cat.fits", "1"}, output_format::fits},
      {{"--into", "cat.fit", "1"}, output_format::fits},
      {{"--into", "cat.FTS", "1"}, output_format::fits},
      {{"--into", "cat.csv", "1"}, output_format::csv},
      {{"--into", "cat.Csv", "1"}, output_format::csv},
      // Told and agreeing, or told for a name of neither format.
      {{"--format", "fits", "--into", "cat.fits", "1"}, output_format::fits},
      {{"--into", "cat.csv", "--format", "csv", "1"}, output_format::csv},
      {{"--into", "cat.tbl", "--format", "csv", "1"}, output_format::csv},
      {{"--format", "fits", "--into", "cat", "1"}, output_format::fits},
  };
  for (const form& f : forms) {
    command_line line = parsed(f.words);
    ASSERT_EQ(line.what, command_line::action::convert) << shown(f.words) << ": " << line.error;
    // For "cat.tbl" and "cat" the name decides nothing, so the format here can come only from
    // --format.
    EXPECT_EQ(line.settings.format, f.format) << shown(f.words);
  }
}

}  // namespace
