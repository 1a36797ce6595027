// A column description (--columns FILE): the names, units and roles the
// user gives the fields, a line each, "FIELD NAME UNIT [ROLE]" separated
// by blanks. "#" starts a comment to the end of its line, "-" stands for
// no unit, ROLE is ra or dec (each at most once, both or neither). A name
// is letters, digits and _, starting with a letter, at most 32
// characters, unique as FITS readers compare names, ignoring case, and
// none of the derived columns' names; a unit is printable ASCII without
// quotes, at most 32 characters.
// Fields not described keep F1 to F23, and field 2 keeps mas.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalogue/column_names.h"
#include "platform/system.h"

struct column_description {
  // With the fields that hold the right ascension and the declination
  // (names.ra_field, names.dec_field).
  column_names names = default_column_names();
};

// The most characters of a name or of a unit. A TTYPE or TUNIT card holds
// 68, but fitsverify (CFITSIO 4.2) overruns a buffer listing a column
// whose name and unit come to some 70 characters: with 32 each, every
// table the program writes stays verifiable.
constexpr std::size_t most_name_characters = 32;

// The most bytes a description file may hold.
constexpr std::size_t most_description_bytes = 64 * 1024;

struct column_description_reading {
  std::optional<column_description> description;
  // Else what is wrong, after the file's name and the line:
  // "cols.txt:3: field 24 is not one of 1 to 23".
  std::string error;
};

// The description in text, read from the file named file_name.
column_description_reading parse_column_description(std::string_view text,
                                                    std::string_view file_name);

// The description in the file, through the system; a file that cannot be
// read is an error in the system's words: "cols.txt: No such file or
// directory".
column_description_reading read_column_description(system_interface& system,
                                                   const std::string& file_name);
