// What becomes of each zone of a batch run: one status per zone, set by
// the code that finds it out. The planner settles the zones that are not
// to be converted (skipped, left out, refused), the conversion each zone
// it converts (converted, missing, failed), and the reporter a zone whose
// new name a directory flush failed to keep (unflushed), or whose records
// standard output no longer took.
#pragma once

#include <string_view>

// to_convert: not settled before the run, and not yet converted.
// converted: written in this run. skipped: its converted file was there
// already and left alone (-n), which counts as done. left_out: with
// --existing, its zone file not there, counted apart. missing: no zone
// file (no such entry, or a directory). failed: the conversion began and
// did not end (a full disk, an empty zone file, a file that may not be
// read). refused: found before any zone was converted to be one that
// would destroy a zone file, or replace what is no regular file.
// unflushed: written, and its converted file (or the table) took its
// name, but the directory could not be flushed: its new name may not be
// on disk yet, and a crash could bring back the earlier file; to convert
// again.
enum class zone_status {
  to_convert,
  converted,
  skipped,
  left_out,
  missing,
  failed,
  refused,
  unflushed
};

// The status as the report table names it: a zone left out is "missing".
std::string_view status_name(zone_status status);
