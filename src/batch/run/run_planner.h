// What a batch run settles before it converts any zone: each zone's file
// names; that the converted files have a directory to go to, opened once;
// the refusals (standard output, the report or a converted file that
// would be a listed zone file; a converted file or a table that is no
// regular file); the zones --existing leaves out and
// --no-clobber skips; the files killed runs left beside the converted
// files; and, for --dry-run, what each zone would do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/command_line/batch_settings.h"
#include "batch/report/report_table.h"
#include "batch/report/run_reporter.h"
#include "batch/zone/zone.h"
#include "platform/status.h"
#include "platform/system.h"

// The listed zones in the order listed, each with its zone file and its
// converted file.
std::vector<zone_task> listed_tasks(const batch_settings& settings);

// The directory part of the converted files' names ("out/" of
// "out/cat"; "" for the current directory), not yet opened.
converted_files_directory directory_of_converted_files(const batch_settings& settings);

// Everything settled before any zone, in this order: the directory of the
// converted files looked for and (unless a dry run or --stdout) opened;
// the zones whose zone file is not there; standard output and the report
// refused when they are a listed zone file (or the report a converted
// file), and the table when it is one, a directory or no regular file;
// the report opened; then the zones whose converted file is a listed zone
// file refused, with --no-clobber those whose converted file is there
// skipped, and those whose converted file is no regular file refused.
// Failed, in words without "zoneconv: ", when the run cannot go on.
status plan_run(system_interface& system, const batch_settings& settings,
                converted_files_directory& directory, std::vector<zone_task>& tasks,
                report_destination& report);

// Gives each zone to convert the files left beside its converted file,
// found in one search of the directory; each of them is removed when the
// zone's conversion holds its name, unless another conversion still
// writes it.
void find_left_files(system_interface& system, const converted_files_directory& directory,
                     std::vector<zone_task>& tasks);

// The dry run: each zone's line on standard output, in the order listed
// ("read in/z007 (212345 stars), write out/007", "missing in/z009",
// "refused ...", "skipped out/004: there already", "failed in/z003: empty
// zone file (no whole record)"), with the warnings and the summary a run
// would give. The status a run would end with, as far as looking can
// tell.
int say_dry_run(system_interface& system, const batch_settings& settings,
                const std::vector<zone_task>& tasks, run_reporter& reporter);
