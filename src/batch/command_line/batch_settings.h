// How a batch run goes, as its command line says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/command_line/column_description.h"
#include "batch/output/output_format.h"
#include "catalogue/fits_table.h"
#include "naming/file_names.h"

struct batch_settings {
  std::string pathz{default_pathz};
  std::string fnbase{default_fnbase};
  int jobs = 1;  // zones converted at once
  bool quiet = false;
  bool no_sync = false;  // converted files not flushed to stable storage
  output_format format = output_format::text;
  // The records of every zone to standard output, in the order listed
  // (a format that makes tables under one header line), and no files;
  // only for a format that can go there (output_format.h).
  bool to_standard_output = false;
  bool no_clobber = false;  // a converted file there already is left alone
  bool dry_run = false;     // what each zone would do said, nothing written
  // Only the listed zones whose zone file is there are converted; the
  // others are counted apart, and change no exit status.
  bool existing = false;
  std::string report;  // the file the report table goes to; "-" standard output
  // Every zone into this one table (FITS or CSV), in the order listed,
  // each row with its zone; empty for a converted file per zone.
  std::string into;
  // --order: the table's rows by zone, or (a FITS table whose --columns
  // give the ra and dec roles) ascending by HPX29.
  row_order order = row_order::zone;
  // --columns: the file that names the fields, and what it says; empty
  // for the default names.
  std::string columns_file;
  column_description columns;
  std::vector<int32_t> zones;
  // Each zone's zone file as listed; where there is none, PATHZz007.
  std::vector<std::string> zone_files;
};
