// What the 23 columns are called in a table's header, and their units:
// FITS's TTYPE and TUNIT, the names of a CSV header line. By default F1
// to F23, with field 2, the declination, in mas; a column description
// (--columns) gives others, and may give two fields the roles ra and dec,
// whose stored values then give every table row RA, DEC and HPX29
// (columns.h). The layout itself stays in columns.h.
#pragma once

#include <array>
#include <string>

#include "catalogue/columns.h"

struct column_names {
  std::array<std::string, columns.size()> name;  // of column i, from 0
  std::array<std::string, columns.size()> unit;  // empty for none
  // The fields (1 to 23) with the roles ra and dec; 0 for none.
  int ra_field = 0;
  int dec_field = 0;

  bool has_sky_columns() const { return ra_field != 0 && dec_field != 0; }
};

// F1 to F23, and mas for field 2.
const column_names& default_column_names();
