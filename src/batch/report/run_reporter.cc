#include "batch/report/run_reporter.h"

#include "batch/report/run_summary.h"
#include "batch/saying/text_output.h"
#include "batch/saying/unflushed_name.h"

namespace {

// A zone of its own that is missing or fails stops the table; one that
// the table's failure stopped, or that stopped it, is not the zone's.
bool zone_stops_table(const zone_task& task) {
  return task.status != zone_status::converted && task.status != zone_status::left_out &&
         task.status != zone_status::to_convert && !task.result.stops_run;
}

std::vector<zone_outcome> outcomes_of(const std::vector<zone_task>& tasks,
                                      bool to_standard_output) {
  std::vector<zone_outcome> outcomes;
  outcomes.reserve(tasks.size());
  for (const zone_task& task : tasks) outcomes.push_back(outcome_of(task, to_standard_output));
  return outcomes;
}

}  // namespace

zone_outcome outcome_of(const zone_task& task, bool to_standard_output) {
  zone_outcome outcome;
  outcome.zone = task.job.zone;
  outcome.zone_file = task.job.zone_file_name;
  outcome.converted_file = to_standard_output ? "-" : task.job.converted_file_name;
  outcome.status = task.status;
  const zone_result& result = task.result;
  switch (task.status) {
    case zone_status::left_out:
      outcome.reason = task.job.zone_file_name + ": not there";
      break;
    case zone_status::skipped:
      outcome.reason = task.job.converted_file_name + ": there already";
      break;
    case zone_status::converted:
      outcome.stars = result.stars;
      if (result.bytes_ignored > 0) {
        outcome.reason = ignored_bytes_text(task.job.zone_file_name, result.bytes_ignored);
      }
      break;
    case zone_status::unflushed:
      outcome.stars = result.stars;  // written
      outcome.reason = result.message;
      break;
    case zone_status::to_convert:
    case zone_status::missing:
    case zone_status::failed:
    case zone_status::refused:
      outcome.reason = result.message;
      break;
  }
  return outcome;
}

run_reporter::run_reporter(system_interface& system, const batch_settings& settings, bool shown,
                           const converted_files_directory& directory, std::size_t zones,
                           uint64_t bytes)
    : system_(system),
      settings_(settings),
      directory_(directory),
      display_(system, shown),
      zones_(zones),
      bytes_(bytes) {}

void run_reporter::count_new_name(zone_task& task) {
  task.renamed_as = new_names_.count_replacement();
}

void run_reporter::show_progress() { display_.update(counts()); }

void run_reporter::erase_progress() { display_.erase(); }

// The display makes way for a line only on its own terminal: a zone's
// line on standard output to a file leaves it on the screen.
system_error run_reporter::write_beside_progress(text_stream stream, std::string_view text) {
  display_.make_way_for(stream == text_stream::output ? standard_stream::output
                                                      : standard_stream::error);
  return write_lines(system_, stream, text);
}

progress_counts run_reporter::counts() const {
  return {zones_done_, zones_, progress_.stars.load(), progress_.bytes_read.load(), bytes_};
}

// A converted zone's new name reaches stable storage with its
// directory's entries before the zone is said to be converted. One flush
// serves every zone renamed before it began, so zones that end together
// share it. A zone whose name the flush failed to keep is written, yet
// not converted: a crash could still bring back the earlier file.
void run_reporter::flush_directory_before_saying(zone_task& task) {
  if (task.renamed_as == 0 || settings_.no_sync) return;
  const std::string& name = task.job.converted_file_name;
  system_error error =
      new_names_.make_sure_of(task.renamed_as, directory_.open.get(), directory_.part, name);
  if (!error) return;
  task.result.message = name_unflushed_text(directory_.part, error, name);
  task.result.error = std::move(error);
  task.status = zone_status::unflushed;
}

// A failure of the table itself while the zones go into it (its disk
// full, a piece that cannot be appended): no zone can go into it any
// more, and none is converted after it. Said once.
void run_reporter::stop_table(const std::string& failure) {
  if (!table_failure_.empty()) return;
  table_failure_ = failure;
  table_stopped_ = true;
  stop_run();
  (void)write_beside_progress(text_stream::errors,
                              "zoneconv: " + table_failure_ + "; no zone converted\n");
  status_ = 1;
}

void run_reporter::append_to_table(zone_task& task) {
  if (task.result.stops_run) stop_table(task.result.message);
  if (task.status == zone_status::converted && stopping_zones_.empty() && table_failure_.empty()) {
    if (::status appended = table_->append(task); appended.failed()) stop_table(appended.message());
  }
  remove_piece(system_, directory_.open.get(), task.result.piece);
  if (zone_stops_table(task)) stopping_zones_.push_back(task.job.zone);
}

void run_reporter::report(zone_task& task) {
  if (table_ != nullptr) {
    append_to_table(task);
    ++zones_done_;
    // Its line waits for the table; a failure is said now.
    if (zone_stops_table(task)) {
      (void)write_beside_progress(text_stream::errors, "zoneconv: " + task.result.message + "\n");
      status_ = 1;
    }
    if (task.status == zone_status::converted && task.result.bytes_ignored > 0) {
      (void)write_beside_progress(
          text_stream::errors,
          "zoneconv: " + ignored_bytes_text(task.job.zone_file_name, task.result.bytes_ignored) +
              "\n");
    }
    display_.update(counts());
    return;
  }
  flush_directory_before_saying(task);
  ++zones_done_;
  const zone_result& result = task.result;
  if (result.stops_run && stopping_.message.empty()) stopping_ = result;
  if (result.stops_run || task.status == zone_status::to_convert) {
    // Said at the end, once for every zone it stopped.
    display_.update(counts());
    return;
  }
  std::string names = task.job.zone_file_name + " -> " + task.job.converted_file_name;
  if (task.status == zone_status::left_out) {
    // Counted in the summary alone.
  } else if (task.status == zone_status::skipped) {
    if (zone_lines()) say_on_output(names + ": skipped, there already\n");
  } else if (result.output_failed) {
    say_output_lost(result.error);
  } else if (task.status == zone_status::converted && settings_.to_standard_output) {
    // Standard output holds the records: the zone's line goes beside the
    // failures.
    if (!settings_.quiet) {
      (void)write_beside_progress(text_stream::errors,
                                  task.job.zone_file_name + ": " + star_count(result.stars) + "\n");
    }
  } else if (task.status == zone_status::converted) {
    if (zone_lines()) say_on_output(names + ": " + star_count(result.stars) + "\n");
  } else {
    (void)write_beside_progress(text_stream::errors, "zoneconv: " + result.message + "\n");
    status_ = 1;
  }
  bool written = task.status == zone_status::converted || task.status == zone_status::unflushed;
  if (written && result.bytes_ignored > 0) {
    (void)write_beside_progress(
        text_stream::errors,
        "zoneconv: " + ignored_bytes_text(task.job.zone_file_name, result.bytes_ignored) + "\n");
  }
  display_.update(counts());
}

// Whether each converted or skipped zone gets its line on standard
// output, which the report takes instead when it goes there.
bool run_reporter::zone_lines() const { return !settings_.quiet && settings_.report != "-"; }

void run_reporter::say_on_output(const std::string& line) {
  if (output_lost_) return;
  if (system_error error = write_beside_progress(text_stream::output, line)) {
    say_output_lost(error);
  }
}

void run_reporter::say_output_lost(const system_error& error) {
  if (output_lost_) return;
  output_lost_ = true;
  status_ = 1;
  lost_output_ = {0, "standard output: " + error.reason, error, true};
  output_closed_ = settings_.to_standard_output && (error.kind == error_kind::pipe_closing ||
                                                    error.kind == error_kind::broken_pipe);
  if (output_closed_) return;
  (void)write_beside_progress(text_stream::errors, "zoneconv: write error: " + error.reason + "\n");
}

void run_reporter::end_table(std::vector<zone_task>& tasks) {
  table_end ended = table_->end(stopping_zones_.empty() && table_failure_.empty(), tasks);
  if (ended.failure.failed()) {
    table_failure_ = ended.failure.message();
    (void)write_lines(system_, text_stream::errors, "zoneconv: " + table_failure_ + "\n");
    status_ = 1;
  }
  if (ended.written && zone_lines()) {
    for (const zone_task& task : tasks) {
      if (!meant_for_table(task)) continue;
      say_on_output(task.job.zone_file_name + " -> " + settings_.into + ": " +
                    star_count(task.result.stars) + "\n");
    }
  }
  if (settings_.quiet || table_stopped_) return;
  (void)write_lines(system_, text_stream::errors, table_summary(ended, tasks) + "\n");
}

std::string run_reporter::table_summary(const table_end& ended,
                                        const std::vector<zone_task>& tasks) const {
  const std::string& table = settings_.into;
  if (!ended.written && !ended.unflushed) {
    if (stopping_zones_.empty()) return "zoneconv: " + table + " not written";
    return "zoneconv: " + table + " not written: stopped by " +
           pasteable_zone_list(stopping_zones_);
  }
  std::size_t in = table_->zones();
  std::string zones = std::to_string(tasks.size()) + " zones";
  if (in < tasks.size()) zones = std::to_string(in) + " of " + zones;
  if (in == tasks.size()) zones = in == 1 ? "1 zone" : "all " + zones;
  std::string line = "zoneconv: " + zones + " into " + table + ", " + star_count(table_->rows());
  std::vector<int32_t> again;
  std::vector<int32_t> not_there;
  for (const zone_task& task : tasks) {
    if (task.status == zone_status::unflushed) again.push_back(task.job.zone);
    if (task.status == zone_status::left_out) not_there.push_back(task.job.zone);
  }
  if (ended.unflushed) {
    line += ", but its new name may not be on disk yet; to convert again: " +
            pasteable_zone_list(again);
  }
  if (!not_there.empty()) line += "; not there: " + pasteable_zone_list(not_there);
  return line;
}

// The directory refused a file: one line for every zone it stopped, and
// with the summary only when zones were converted before.
void run_reporter::end_stopped(std::vector<zone_task>& tasks, report_destination& report) {
  std::string line = (directory_.part.empty() ? "." : directory_.part) + ": " +
                     stopping_.error.reason + " (the directory of the converted files)";
  bool any_done = false;
  for (zone_task& task : tasks) {
    if (task.status == zone_status::to_convert || task.result.stops_run) {
      task.result = stopping_;
      task.result.message = line;
      task.status = zone_status::failed;
    }
    any_done = any_done || task.status == zone_status::converted;
  }
  status_ = 1;
  (void)write_lines(system_, text_stream::errors,
                    "zoneconv: " + line + (any_done ? "\n" : "; no zone converted\n"));
  std::vector<zone_outcome> outcomes = outcomes_of(tasks, false);
  if (any_done && !settings_.quiet) {
    (void)write_lines(system_, text_stream::errors, summary_line(outcomes, false));
  }
  write_report(report, outcomes);
}

void run_reporter::end(std::vector<zone_task>& tasks, report_destination& report) {
  if (table_ != nullptr) {
    end_table(tasks);
    write_report(report, outcomes_of(tasks, false));
    return;
  }
  if (!stopping_.message.empty()) {
    end_stopped(tasks, report);
    return;
  }
  // With --stdout, the zones that standard output did not take are not
  // converted, for the same reason as the one it failed in.
  if (settings_.to_standard_output && output_lost_) {
    for (zone_task& task : tasks) {
      if (task.status != zone_status::to_convert) continue;
      task.result = lost_output_;
      task.status = zone_status::failed;
    }
  }
  std::vector<zone_outcome> outcomes = outcomes_of(tasks, settings_.to_standard_output);
  if (!settings_.quiet && !output_closed_)
    (void)write_lines(system_, text_stream::errors, summary_line(outcomes, false));
  write_report(report, outcomes);
}

void run_reporter::end_unbegun_table(std::vector<zone_task>& tasks, report_destination& report,
                                     const std::string& stop) {
  (void)write_lines(system_, text_stream::errors, "zoneconv: " + stop + "; no zone converted\n");
  status_ = 1;
  for (zone_task& task : tasks) {
    if (task.status != zone_status::to_convert) continue;
    task.status = zone_status::failed;
    task.result.message = stop;
  }
  write_report(report, outcomes_of(tasks, false));
}

void run_reporter::write_report(report_destination& report,
                                const std::vector<zone_outcome>& outcomes) {
  // Standard output that was lost has been said already.
  if (settings_.report.empty() || (settings_.report == "-" && output_lost_)) return;
  ::status written = report.write(outcomes);
  if (written.ok()) return;
  (void)write_lines(system_, text_stream::errors, "zoneconv: " + written.message() + "\n");
  status_ = 1;
}
