// How a batch run's zones are converted: by one converter on the
// program's own thread, or by several, each on a thread of its own, as
// many as the jobs asked for, the zones, the interrupt's slots and the
// spare descriptors allow. A zone that fails for lack of descriptors while
// others hold theirs is converted again alone. The zones are reported in
// the order listed as they are done.
#pragma once

#include <vector>

#include "batch/command_line/batch_settings.h"
#include "batch/report/run_reporter.h"
#include "batch/zone/zone.h"
#include "platform/system.h"

// Converts every zone still to be converted, each in the directory opened
// for the run, and hands every zone to the reporter in the order listed;
// with --stdout, one after another, and none once standard output is lost.
// Into a table in sky order, the table gives the zones its sorted runs.
void convert_zones(system_interface& system, const batch_settings& settings,
                   const converted_files_directory& directory, std::vector<zone_task>& tasks,
                   run_reporter& reporter, catalogue_table* table = nullptr);
