// A run in three jobs: the planner settles what comes before any zone
// (run_planner.h), the scheduler converts the zones on the converters'
// threads (run_scheduler.h), and the reporter says each zone in the order
// listed and sums the run up (batch/report/run_reporter.h).
#include "batch/run/batch_run.h"

#include <algorithm>

#include "batch/output/output_format.h"
#include "batch/report/run_reporter.h"
#include "batch/run/run_planner.h"
#include "batch/run/run_scheduler.h"
#include "batch/saying/memory_shortage.h"
#include "batch/saying/text_output.h"
#include "batch/table/catalogue_table.h"
#include "platform/converted_file_protocol.h"
#include "platform/interrupt.h"

namespace {

// The sizes of the zone files there, for the time left, which only the
// display shows.
uint64_t zone_file_bytes(system_interface& system, const std::vector<zone_task>& tasks) {
  uint64_t bytes = 0;
  for (const zone_task& task : tasks) bytes += system.find_entry(task.job.zone_file_name).size;
  return bytes;
}

// The header of rows of many zones on standard output, once
// for every zone's rows, each of which starts with its derived columns,
// as in a table (--into).
void write_records_header(system_interface& system, const output_format_entry& format,
                          const column_names& names, run_reporter& reporter) {
  std::string header = format.many_zones_header(names);
  if (system_error error = system.write_file(system.standard_handle(standard_stream::output),
                                             header.data(), static_cast<int32_t>(header.size()))) {
    reporter.say_output_lost(error);
  }
}

// Every zone into the one table, which takes its name at the end only
// when every zone went into it.
int run_into_table(system_interface& system, const batch_settings& settings,
                   converted_files_directory& directory, std::vector<zone_task>& tasks,
                   run_reporter& reporter, report_destination& report) {
  auto left = left_files_by_stem(system, directory.open.get(), directory.part);
  auto found = left.find(temporary_stem_of(settings.into));
  std::vector<std::string> left_files;
  if (found != left.end()) left_files = std::move(found->second);
  int exit_status = 1;
  {
    catalogue_table table(system, settings.into, settings.format, directory.open.get(),
                          directory.part, !settings.no_sync, settings.columns.names,
                          settings.order);
    // As many merging threads as converters, up to 8: each range holds
    // its own buffers and counts of pixels.
    table.set_merge_threads(std::min(settings.jobs, 8));
    status stop = table.begin(left_files);
    if (stop.ok()) stop = table.place_rows(tasks);
    if (stop.ok()) {
      for (zone_task& task : tasks) task.job.table_like = table.new_file();
      reporter.write_into(table);
      convert_zones(system, settings, directory, tasks, reporter, &table);
      doing_meanwhile ending("ending the run");
      reporter.erase_progress();
      reporter.end(tasks, report);
      exit_status = reporter.status();
    } else {
      reporter.end_unbegun_table(tasks, report, stop.message());
    }
  }
  (void)directory.open.close();
  return exit_status;
}

// What Ctrl-C says, once the files being written are gone: the zones
// whose converted file is in place, which -n then leaves alone, or that
// the table is not written. A progress display is left on its line.
void say_how_to_finish_when_interrupted(const batch_settings& settings, bool shown,
                                        std::size_t zones) {
  std::string before = std::string(shown ? "\n" : "") + "zoneconv: interrupted: ";
  if (!settings.into.empty()) {
    say_when_interrupted(with_system_line_ends(before + settings.into +
                                               " not written; the same command writes it\n"),
                         false, {});
    return;
  }
  std::string again = settings.no_clobber ? "the same command" : "the same command with -n";
  say_when_interrupted(
      with_system_line_ends(before), true,
      with_system_line_ends(" of " + std::to_string(zones) + (zones == 1 ? " zone" : " zones") +
                            " converted; " + again + " converts the rest\n"));
}

}  // namespace

int run_batch(system_interface& system, const batch_settings& settings) {
  bool shown =
      !settings.quiet && system.facts_of(system.standard_handle(standard_stream::error)).terminal;
  memory_shortage_ends_run ending_on_shortage(system, shown);
  doing_meanwhile preparing("preparing the run");
  std::vector<zone_task> tasks = listed_tasks(settings);
  uint64_t bytes = shown ? zone_file_bytes(system, tasks) : 0;
  converted_files_directory directory = directory_of_converted_files(settings);
  report_destination report(system);
  run_reporter reporter(system, settings, shown, directory, tasks.size(), bytes);

  status stop = plan_run(system, settings, directory, tasks, report);
  if (stop.failed()) {
    (void)write_lines(system, text_stream::errors, "zoneconv: " + stop.message() + "\n");
    return 1;
  }
  if (settings.dry_run) return say_dry_run(system, settings, tasks, reporter);
  // Standard output cannot be written again: its zones have no rest. -q
  // has nothing summed up.
  if (!settings.to_standard_output && !settings.quiet) {
    say_how_to_finish_when_interrupted(settings, shown, tasks.size());
  }
  remove_held_files_when_interrupted();
  if (!settings.into.empty())
    return run_into_table(system, settings, directory, tasks, reporter, report);
  if (settings.to_standard_output) {
    // One zone after another, each written out as it is read: the lines
    // come in the order listed, and only a block is held at a time.
    const output_format_entry& format = format_entry(settings.format);
    if (format.many_zones()) write_records_header(system, format, settings.columns.names, reporter);
  } else {
    find_left_files(system, directory, tasks);
  }
  convert_zones(system, settings, directory, tasks, reporter);
  doing_meanwhile ending("ending the run");
  reporter.erase_progress();
  (void)directory.open.close();
  reporter.end(tasks, report);
  if (reporter.output_closed()) system.end_as_closed_pipe_ends();
  return reporter.status();
}
