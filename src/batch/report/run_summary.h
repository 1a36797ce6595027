// What became of each zone of a batch run, and the line on standard error
// that sums the run up: the zones converted, their stars, and the zones
// not converted as a list that can be given back to a later run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/zone/zone.h"

// "1 star", "2 stars".
std::string star_count(uint64_t stars);

// "zone file: N bytes after the last whole record ignored".
std::string ignored_bytes_text(const std::string& zone_file, int32_t bytes);

// The zones in the order given, runs of three or more consecutive zones
// as ranges: "17-20,42" as a command line takes it.
std::string pasteable_zone_list(const std::vector<int32_t>& zones);

// "zoneconv: 282 of 288 zones converted, 30490631 stars; not converted:
// 17,42", ended by '\n', and "; not there: 2-5" for the zones --existing
// leaves out; zones unflushed are counted apart (", 2 written but their
// new names may not be on disk yet") and listed with those not converted
// ("; to convert again: 17,42,99-100"); "nothing to do: all 30 zones
// already converted" when every zone was skipped; a dry run says what a
// run would do.
std::string summary_line(const std::vector<zone_outcome>& outcomes, bool dry_run);
