/*
 * Checks the parser on text held in memory, with no file or system involved. One test parses valid
 * descriptions and looks at the resulting names, units and roles, including the defaults that
 * remain; the other feeds faulty ones and compares the whole message, file name and line number
 * included. A change to the wording of an error therefore has to be made here as well.
 */
#include "batch/command_line/column_description.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Parses a description that is expected to be valid. A failure is recorded with its text, and the
// default description is returned in place of the absent one, so the caller's checks can still
// run.
column_description described(std::string_view text) {
  column_description_reading read = parse_column_description(text, "cols.txt");
  EXPECT_EQ(read.error, "") << text;
  return read.description.value_or(column_description{});
}

TEST(ColumnDescription, NamesTheFieldsItDescribesAndLeavesTheOthers) {
  // One text mixes the layouts a line may have: a comment alone, an empty line, leading blanks, a
  // tab, a trailing comment and a CR LF ending. Fields come out of order, so a name must follow
  // its field number and not its line: "12" fills index 11.
  column_description d = described(
      "# field  name    unit     role\n"
      "1        RAmas   mas      ra\n"
      "\n"
      "  2\tDEmas   mas      dec   # the declination\r\n"
      "12       PMRAc   mas/yr\n"
      "3 F1 - \n"  // field 1's default name is free once field 1 is renamed
      "4 x_9 -");  // no line end after the last line
  EXPECT_EQ(d.names.name[0], "RAmas");
  EXPECT_EQ(d.names.unit[0], "mas");
  EXPECT_EQ(d.names.name[1], "DEmas");
  EXPECT_EQ(d.names.name[11], "PMRAc");
  EXPECT_EQ(d.names.unit[11], "mas/yr");
  EXPECT_EQ(d.names.name[2], "F1");
  EXPECT_EQ(d.names.unit[2], "");
  EXPECT_EQ(d.names.name[3], "x_9");
  EXPECT_EQ(d.names.name[4], "F5");
  EXPECT_EQ(d.names.unit[4], "");
  EXPECT_EQ(d.names.ra_field, 1);
  EXPECT_EQ(d.names.dec_field, 2);

  // Field 2 keeps mas unless its line says otherwise; "-" takes it away.
  EXPECT_EQ(described("").names.unit[1], "mas");
  EXPECT_EQ(described("# nothing but a comment\n").names.name[22], "F23");
  EXPECT_EQ(described("2 DE -").names.unit[1], "");
  EXPECT_EQ(described("1 A deg").names.unit[1], "mas");
  EXPECT_EQ(described("1 A deg").names.ra_field, 0);

  // Exactly 32 characters, the longest accepted, tried as name and as unit on one line.
  std::string longest(most_name_characters, 'u');
  longest[0] = 'N';
  EXPECT_EQ(described("5 " + longest + " " + longest).names.name[4], longest);
}

TEST(ColumnDescription, SaysTheFileTheLineAndWhatIsWrong) {
  struct wrong {
    std::string text;
    std::string error;
  };
  // One character over the limit, 33, for the name and the unit cases below.
  std::string too_long(most_name_characters + 1, 'a');
  for (const wrong& w : {
           wrong{"\n\n24 A -", "cols.txt:3: field 24 is not one of 1 to 23"},
           wrong{"0 A -", "cols.txt:1: field 0 is not one of 1 to 23"},
           wrong{"x A -", "cols.txt:1: field x is not one of 1 to 23"},
           wrong{"123 A -", "cols.txt:1: field 123 is not one of 1 to 23"},
           wrong{"1 A",
                 "cols.txt:1: a field, a name and a unit are needed: FIELD NAME UNIT [ROLE]"},
           wrong{"1 A - ra extra", "cols.txt:1: more than FIELD NAME UNIT ROLE: 'extra'"},
           wrong{"1 A -\n1 B -", "cols.txt:2: field 1 is described already, on line 1"},
           wrong{"3 2x -",
                 "cols.txt:1: name '2x' of field 3 is not letters, digits and _ starting with a "
                 "letter"},
           wrong{"3 _x -",
                 "cols.txt:1: name '_x' of field 3 is not letters, digits and _ starting with a "
                 "letter"},
           wrong{"3 a-b -",
                 "cols.txt:1: name 'a-b' of field 3 is not letters, digits and _ starting with a "
                 "letter"},
           wrong{"3 " + too_long + " -",
                 "cols.txt:1: name of field 3 is longer than 32 characters"},
           wrong{"3 zone -", "cols.txt:1: name zone is the derived column ZONE's"},
           wrong{"3 Ra -", "cols.txt:1: name Ra is the derived column RA's"},
           wrong{"3 DEC -", "cols.txt:1: name DEC is the derived column DEC's"},
           wrong{"3 hpx29 -", "cols.txt:1: name hpx29 is the derived column HPX29's"},
           wrong{"1 Mag -\n# x\n5 MAG -",
                 "cols.txt:3: name MAG is given already, to field 1 on line 1"},
           wrong{"4 f7 -",
                 "cols.txt:1: name f7 is field 7's own, and the description does not rename "
                 "field 7"},
           wrong{"3 A m'as", "cols.txt:1: unit m'as of field 3 holds a quote"},
           wrong{"3 A \"m\"", "cols.txt:1: unit \"m\" of field 3 holds a quote"},
           wrong{"3 A m\xb5",
                 "cols.txt:1: unit of field 3 holds a byte that is not printable ASCII"},
           wrong{"3 A " + too_long, "cols.txt:1: unit of field 3 is longer than 32 characters"},
           wrong{"1 A - RA", "cols.txt:1: role 'RA' is not ra or dec"},
           wrong{"1 A - ra\n2 B - dec\n3 C - ra",
                 "cols.txt:3: role ra is given already, to field 1 on line 1"},
           wrong{"1 A -\n2 B - ra", "cols.txt:2: role ra without a field of role dec"},
           wrong{"2 B - dec\n1 A -", "cols.txt:1: role dec without a field of role ra"},
       }) {
    column_description_reading read = parse_column_description(w.text, "cols.txt");
    // A failed parse must give no description at all, not one filled in up to the error.
    EXPECT_FALSE(read.description.has_value()) << w.text;
    EXPECT_EQ(read.error, w.error) << w.text;
  }
}

}  // namespace
