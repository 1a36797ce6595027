// What became of each zone of a batch run, and the line on standard error
// that sums the run up: the zones converted, their stars, and the zones
// not converted as a list that can be given back to a later run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/converter.h"

// converted: written in this run. missing: no zone file. failed: the
// conversion began and did not end (a full disk, an empty zone file, a
// file that may not be read). refused: found before any zone was
// converted to be one that would destroy a zone file. skipped: its
// converted file was there already and left alone (-n), which counts as
// done.
enum class zone_status { converted, missing, failed, refused, skipped };

std::string_view status_name(zone_status status);

struct zone_outcome {
  int32_t zone = 0;
  std::string zone_file;
  std::string converted_file;  // "-" for standard output
  uint64_t stars = 0;          // of a converted zone
  zone_status status = zone_status::converted;
  // Why it was not converted, or what was ignored of a converted zone, in
  // the words of its line on standard error (without "zoneconv: ").
  std::string reason;
  bool left_out = false;  // missing, and with --existing counted apart
};

// The outcome of a zone whose task is done; its converted file "-" when
// the records went to standard output.
zone_outcome outcome_of(const zone_task& task, bool to_standard_output);

// "1 star", "2 stars".
std::string star_count(uint64_t stars);

// "zone file: N bytes after the last whole record ignored".
std::string ignored_bytes_text(const std::string& zone_file, int32_t bytes);

// The zones in the order given, runs of three or more consecutive zones
// as ranges: "17-20,42" as a command line takes it.
std::string pasteable_zone_list(const std::vector<int32_t>& zones);

// "zoneconv: 282 of 288 zones converted, 30490631 stars; not converted:
// 17,42", ended by '\n', and "; not there: 2-5" for the zones --existing
// leaves out; "nothing to do: all 30 zones already converted" when every
// zone was skipped; a dry run says what a run would do.
std::string summary_line(const std::vector<zone_outcome>& outcomes, bool dry_run);
