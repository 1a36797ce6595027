// The batch conversion: every listed zone converted, several at once, one
// line per zone on standard output in the order listed, and one line per
// missing or failed zone on standard error, naming the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/output_format.h"
#include "dialogue/file_names.h"
#include "platform/system.h"

struct batch_settings {
  std::string pathz{default_pathz};
  std::string fnbase{default_fnbase};
  int jobs = 1;  // zones converted at once
  bool quiet = false;
  bool no_sync = false;  // converted files not flushed to stable storage
  output_format format = output_format::text;
  // The records of every zone to standard output, in the order listed
  // (CSV under one header line), and no files; not for FITS.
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
  std::vector<int32_t> zones;
  // Each zone's zone file as listed; where there is none, PATHZz007.
  std::vector<std::string> zone_files;
};

// Every zone is attempted, whatever became of the others, and the run
// ends with a line that sums it up (unless quiet) and the report table,
// if asked for. The exit status: 0 when every zone was converted or
// skipped, 1 when any was missing, failed or refused, a line or the
// report could not be written, or the converted files' directory is not
// there (which stops the run before any zone), or memory ran out (which
// ends it at once: memory_shortage.h). Bytes after a zone file's
// last whole record are warned of and change nothing.
int run_batch(system_interface& system, const batch_settings& settings);
