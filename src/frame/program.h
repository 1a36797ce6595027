// The program frame: runs the dialogue, catches every failure, writes the
// failure report and decides the exit status.
#pragma once

#include "frame/report.h"
#include "platform/system.h"

// The exit status: 0 after the normal end, 1 after a failure report, or
// when what waits for standard output cannot be written out at the end.
// The report writes its accented letters as letters gives them. The
// numeric mode of the correction is the caller's to establish, before.
int run_program(system_interface& system, const report_letters& letters = {});
