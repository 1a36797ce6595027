// What a batch run says, on the program's own thread: each zone's line in
// the order listed (the directory of the converted files flushed first, so
// that a converted zone is said only once its new name is on disk), the
// progress display, standard output that is lost, and at the end the
// summary line and the report table.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/command_line/batch_settings.h"
#include "batch/report/progress.h"
#include "batch/report/report_table.h"
#include "batch/saying/text_output.h"
#include "batch/table/catalogue_table.h"
#include "batch/zone/zone.h"
#include "platform/converted_file_protocol.h"
#include "platform/system.h"

// The outcome of a zone whose status is settled; its converted file "-"
// when the records went to standard output.
zone_outcome outcome_of(const zone_task& task, bool to_standard_output);

class run_reporter {
 public:
  // bytes: of the listed zone files, for the time left on the display.
  run_reporter(system_interface& system, const batch_settings& settings, bool shown,
               const converted_files_directory& directory, std::size_t zones, uint64_t bytes);

  // The zone's line: on standard output when converted or skipped, on
  // standard error when not; a zone left out gets none. A converted zone
  // whose new name the directory flush fails to keep is failed instead.
  void report(zone_task& task);
  // From now on every zone goes into the table: each converted zone's
  // piece is appended as its turn comes, and removed; its line waits for
  // the table's name.
  void write_into(catalogue_table& table) { table_ = &table; }
  // Counts the new name the zone's converted file took; from any thread.
  void count_new_name(zone_task& task);

  // Draws the progress display anew, or blanks it.
  void show_progress();
  void erase_progress();
  // What the converters add to as they read.
  conversion_progress& progress() { return progress_; }

  // A line on standard output, unless it was lost.
  void say_on_output(const std::string& line);
  // Standard output that cannot be written is said once on standard
  // error, and tried no more; with --stdout, a reader that went away ends
  // the run as it ends cat, with nothing said.
  void say_output_lost(const system_error& error);
  bool output_lost() const { return output_lost_; }
  // With --stdout, standard output closed by its reader.
  bool output_closed() const { return output_closed_; }

  // After the last zone: a zone that standard output did not take fails
  // for the reason it was lost; then the summary line and the report.
  void end(std::vector<zone_task>& tasks, report_destination& report);
  // Into a table that stopped the run before any zone (no room for it,
  // its start not written): said once, and every zone to convert failed
  // for its reason in the report, which was made at the start.
  void end_unbegun_table(std::vector<zone_task>& tasks, report_destination& report,
                         const std::string& stop);

  // 0, or 1 once a zone was missing, failed or refused, or a line or the
  // report could not be written.
  int status() const { return status_; }

  // A zone met a failure that every zone after it would meet (see
  // zone_result::stops_run): no zone is converted from now on, and the
  // failure is said once, at the end, for all of them. From any thread.
  void stop_run() { stopped_ = true; }
  bool run_stopped() const { return stopped_; }

 private:
  // Writes the lines, blanking the progress display first where they go
  // to its terminal.
  system_error write_beside_progress(text_stream stream, std::string_view text);
  void flush_directory_before_saying(zone_task& task);
  // The failure that stopped the run, and each zone that it left
  // unconverted failed for it; said once.
  void end_stopped(std::vector<zone_task>& tasks, report_destination& report);
  // The report, when asked for and it has somewhere to go.
  void write_report(report_destination& report, const std::vector<zone_outcome>& outcomes);
  void append_to_table(zone_task& task);
  void stop_table(const std::string& failure);
  // After the last zone, into a table: the table's end (finished and
  // named when every zone went into it), then each zone's line when it
  // was written, and the line that sums it up, or says why not.
  void end_table(std::vector<zone_task>& tasks);
  std::string table_summary(const table_end& ended, const std::vector<zone_task>& tasks) const;
  progress_counts counts() const;
  bool zone_lines() const;

  system_interface& system_;
  const batch_settings& settings_;
  const converted_files_directory& directory_;
  progress_display display_;
  std::size_t zones_;
  uint64_t bytes_;
  conversion_progress progress_;
  std::size_t zones_done_ = 0;
  new_names_flush new_names_{system_};  // the new names the run's zones took, on disk
  bool output_lost_ = false;
  zone_result lost_output_;     // what a zone that standard output did not take came to
  bool output_closed_ = false;  // with --stdout, by a reader that went away
  int status_ = 0;
  std::atomic<bool> stopped_{false};
  zone_result stopping_;  // what stopped the run, once it is reported
  catalogue_table* table_ = nullptr;
  std::string table_failure_;            // the table's own failure, said
  bool table_stopped_ = false;           // by that failure, before its end
  std::vector<int32_t> stopping_zones_;  // not converted, and so no table
};
