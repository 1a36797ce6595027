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
  std::vector<int32_t> zones;
};

// Every zone is attempted, whatever became of the others. The exit
// status: 0 when every zone was converted, 1 when any was missing or
// failed or a line could not be written.
int run_batch(system_interface& system, const batch_settings& settings);
