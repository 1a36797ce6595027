// What a batch run settles before it converts any zone: that the converted
// files have a directory to go to, which zones --no-clobber leaves alone,
// and, for --dry-run, what each zone would do.
#pragma once

#include <string>
#include <vector>

#include "batch/converter.h"
#include "batch/run_summary.h"
#include "platform/system.h"

// The message (without "zoneconv: ") when the directory that
// directory_part names ("out/"; "" for the current one) is not there,
// else empty: one line for the run rather than the same failure for
// every zone.
std::string missing_directory(system_interface& system, const std::string& directory_part);

// Marks skipped every zone not yet refused whose converted file is there
// and not empty. An empty one is no finished conversion (a killed run may
// leave one to hold the name) and is converted again.
void skip_converted_files_there(system_interface& system, std::vector<zone_task>& tasks);

// What the zone would come to, found by looking only: a zone file that
// cannot be opened, a directory or one shorter than a record fails as a
// run would find; any other is converted, its stars counted from its size.
zone_outcome planned_outcome(system_interface& system, const zone_task& task,
                             bool to_standard_output);

// The dry run's line for it: "read in/z007 (212345 stars), write out/007",
// "missing in/z009", "refused ...", "skipped out/004: there already",
// "failed in/z003: empty zone file (no whole record)"; ended by '\n'.
std::string plan_line(const zone_outcome& planned);
