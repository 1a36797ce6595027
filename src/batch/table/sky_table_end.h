// The end of a catalogue table in sky order: the sorted runs merged into
// it after its header, each pixel's rows counted as they pass, then the
// padding, ZONES (FIRST_ROW null) and HEALPIX. The catalogue's header,
// with the row count and checksums, is the table's to write again. The
// merge is split by ranges of keys over threads (ranged_merge.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/table/sorted_runs.h"
#include "catalogue/fits_table.h"
#include "platform/status.h"
#include "platform/system.h"

// The failure: "cat.fits: reason".
status write_sky_table_end(system_interface& system, const std::string& name, run_file& runs,
                           row_key key, file_id table, uint64_t rows, const column_names& names,
                           const std::vector<zone_index_entry>& zones, int threads, bool flush);
