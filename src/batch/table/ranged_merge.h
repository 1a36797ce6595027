// The merge of sorted runs split by ranges of keys over threads: the
// runs' samples give keys that part the rows into about equal ranges, each
// range's place in the table follows from the rows of the ranges before
// it, and each range is merged on a thread of its own (merge_runs), so
// that the table's rows are those of one merge, written at once. Rows of
// equal keys fall in one range, and keep their order. The read buffers
// stay within their budget however many runs there are: runs beyond what
// it holds at min_read_bytes each are first merged, consecutive runs
// together, into fewer in the scratch file, and fewer ranges are taken
// where the runs leave too little for each range's buffers.
#pragma once

#include <span>
#include <vector>

#include "batch/table/sorted_runs.h"

// The runs of scratch in runs_in_order's order, merged into to from at on as
// merge_runs merges them, in as many ranges as counters (each range's
// keys to its own counter, ranges in ascending order of keys); read
// buffers of limits.read_budget bytes in all. One counter: merge_runs
// itself. Where a thread cannot be made, its range is merged after the
// others on the calling thread.
system_error merge_runs_in_ranges(system_interface& system, run_file& scratch,
                                  std::vector<sorted_run> runs, row_key key, file_id to,
                                  uint64_t at, std::span<row_key_counter* const> counters,
                                  const merge_limits& limits = {});
