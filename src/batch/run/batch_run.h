// The batch conversion: every listed zone converted, several at once, one
// line per zone on standard output in the order listed, and one line per
// missing or failed zone on standard error, naming the file.
#pragma once

#include "batch/command_line/batch_settings.h"
#include "platform/system.h"

// Every zone is attempted, whatever became of the others, and the run
// ends with a line that sums it up (unless quiet) and the report table,
// if asked for. The exit status: 0 when every zone was converted or
// skipped, 1 when any was missing, failed or refused, a line or the
// report could not be written, or the converted files' directory is not
// there (which stops the run before any zone), or memory ran out (which
// ends it at once: batch/saying/memory_shortage.h). Bytes after a zone
// file's last whole record are warned of and change nothing.
int run_batch(system_interface& system, const batch_settings& settings);
