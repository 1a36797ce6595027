#include "batch/run/run_planner.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "batch/command_line/listed_files.h"
#include "batch/report/run_summary.h"
#include "batch/run/block_conversion.h"
#include "batch/saying/not_regular_file.h"
#include "batch/saying/text_output.h"
#include "catalogue/star_record.h"
#include "naming/file_names.h"
#include "platform/converted_file_protocol.h"

namespace {

// Failed when the directory of the converted files is not there: one line
// for the run rather than the same failure for every zone.
status missing_directory(system_interface& system, const std::string& directory_part,
                         std::string_view what) {
  if (directory_part.empty() || system.identity_of(directory_part)) return {};
  // Opened only for the system's own reason (missing, not a directory, a
  // name too long, no right to search it).
  std::string reason = "not found";
  opened_file opened = system.open_for_reading(directory_part);
  if (opened.error) reason = opened.error.reason;
  (void)owned(system, opened).close();  // opened only for the reason
  return status::failure(directory_part + ": " + reason + " (the directory of " +
                             std::string(what) + "); no zone converted",
                         std::move(opened.error));
}

// Marks skipped every zone not yet settled whose converted file is there
// and not empty. An empty one is no finished conversion (a killed run may
// leave one to hold the name) and is converted again.
void skip_converted_files_there(system_interface& system, std::vector<zone_task>& tasks) {
  for (zone_task& task : tasks) {
    if (task.status != zone_status::to_convert) continue;
    directory_entry entry = system.find_entry(task.job.converted_file_name);
    if (entry.found && !entry.directory && entry.size > 0) task.status = zone_status::skipped;
  }
}

class planner {
 public:
  planner(system_interface& system, const batch_settings& settings,
          converted_files_directory& directory, std::vector<zone_task>& tasks)
      : system_(system), settings_(settings), directory_(directory), tasks_(tasks) {}

  status plan(report_destination& report) {
    status stop;
    if (!settings_.to_standard_output) stop = missing_directory(system_, directory_.part, what());
    if (stop.ok() && !settings_.to_standard_output && !settings_.dry_run) {
      stop = open_directory();
    }
    if (stop.ok()) stop = leave_out_missing_zone_files();
    if (stop.ok()) stop = output_refusal();
    if (stop.ok() && !settings_.into.empty()) stop = table_refusal();
    if (stop.ok() && !settings_.report.empty() && settings_.report != "-") {
      stop = report_refusal();
    }
    if (stop.ok() && !settings_.report.empty()) stop = report.open(settings_.report);
    if (stop.failed()) return stop;
    if (!settings_.to_standard_output && settings_.into.empty()) {
      refuse_zones_converted_into_listed_zones();
      if (settings_.no_clobber) skip_converted_files_there(system_, tasks_);
      refuse_converted_files_not_regular();
    }
    return {};
  }

 private:
  // The directory of the converted files, opened once: every zone's files
  // are made, replaced and removed in it, whatever becomes of its path
  // meanwhile. Failed, and the run stops, when it cannot be.
  status open_directory() {
    opened_file opened = system_.open_directory(directory_.part);
    if (!opened.error) {
      directory_.open = owned(system_, opened);
      return {};
    }
    return status::failure((directory_.part.empty() ? "." : directory_.part) + ": " +
                               opened.error.reason + " (the directory of " + std::string(what()) +
                               "); no zone converted",
                           std::move(opened.error));
  }

  std::string_view what() const {
    return settings_.into.empty() ? "the converted files" : "the table";
  }

  // A table that would be one of the listed zone files, there or not
  // yet, stops the run: it would be read as a zone while it is written.
  // So does one whose name is a directory, or no regular file.
  status table_refusal() {
    const std::string& table = settings_.into;
    if (std::optional<std::size_t> listed = zone_files().find(table)) {
      return status::failure("the table " + table + " is the listed zone file " +
                             tasks_[*listed].job.zone_file_name + "; no zone converted");
    }
    entry_kind kind = system_.kind_of_entry(directory_.open.get(), table);
    if (kind == entry_kind::directory || last_path_component(table).empty()) {
      return status::failure("the table " + table + " is a directory; no zone converted");
    }
    if (!refused_as_not_regular(kind)) return {};
    return status::failure("the table " + table + " is " + not_regular_file(kind) +
                           "; no zone converted");
  }

  // A list none of whose zone files is there (a wrong prefix, most
  // likely) is said in one line, and nothing is converted; with
  // --existing the zones whose zone file is not there are left out.
  status leave_out_missing_zone_files() {
    std::size_t there = 0;
    for (zone_task& task : tasks_) {
      // A directory in its place is no zone file either.
      directory_entry entry = system_.find_entry(task.job.zone_file_name);
      bool found = entry.found && !entry.directory;
      there += found ? 1 : 0;
      if (!found && settings_.existing) task.status = zone_status::left_out;
    }
    if (there > 0 || tasks_.size() < 2) return {};
    return status::failure("none of the " + std::to_string(tasks_.size()) +
                           " listed zone files is there (" + tasks_.front().job.zone_file_name +
                           " ... " + tasks_.back().job.zone_file_name + "); no zone converted" +
                           prefix_hint());
  }

  // When zones listed by number are read through -p: how to give it, for
  // a run that found none of them (no -p on Linux reads D:\qz\z001), and
  // that the z is not part of it.
  std::string prefix_hint() const {
    const std::string& pathz = settings_.pathz;
    bool by_number = std::ranges::any_of(tasks_, [&pathz](const zone_task& task) {
      return task.job.zone_file_name == zone_file_name(pathz, task.job.zone);
    });
    if (!by_number) return {};
    std::string hint = "; give the zone files' directory with -p DIR/";
    if (!pathz.ends_with('z')) return hint;
    std::string without_z = pathz.substr(0, pathz.size() - 1);
    return hint + ", without the z, which is added (-p " +
           (without_z.empty() ? std::string("''") : without_z) + " reads " +
           zone_file_name(without_z, tasks_.front().job.zone) + ")";
  }

  // The listed zone files, found again under any other name: every check
  // that a file is one of them asks these, made at the first.
  const listed_files& zone_files() {
    if (!zone_files_) {
      zone_files_.emplace(system_);
      for (std::size_t place = 0; place < tasks_.size(); ++place) {
        zone_files_->add(tasks_[place].job.zone_file_name, place);
      }
    }
    return *zone_files_;
  }

  // Standard output that is one of the listed zone files (appended to
  // it, say) would be fed its own lines and read them back: refused. A device fails as a zone file
  // on its own, before it is read, so /dev/null as standard output stops no run.
  status output_refusal() {
    open_file_facts facts = system_.facts_of(system_.standard_handle(standard_stream::output));
    if (facts.kind == file_kind::character_device) return {};
    std::optional<file_identity> output = facts.identity;
    if (!output) return {};
    std::optional<std::size_t> listed = zone_files().find(*output);
    if (!listed) return {};
    return status::failure("standard output is the listed zone file " +
                           tasks_[*listed].job.zone_file_name);
  }

  // A report that would be one of the run's zone files or converted
  // files, there or not yet: refused.
  status report_refusal() {
    const listed_files& zones = zone_files();
    listed_files converted_files(system_);
    if (!settings_.to_standard_output) {
      for (std::size_t place = 0; place < tasks_.size(); ++place) {
        converted_files.add(tasks_[place].job.converted_file_name, place);
      }
    }
    const std::string& report = settings_.report;
    if (auto listed = zones.find(report)) {
      return status::failure("the report " + report + " is the listed zone file " +
                             tasks_[*listed].job.zone_file_name);
    }
    if (!settings_.into.empty()) {
      listed_files table(system_);
      table.add(settings_.into, 0);
      if (table.find(report)) return status::failure("the report " + report + " is the table");
    } else if (auto listed = converted_files.find(report)) {
      return status::failure("the report " + report + " is the converted file of zone " +
                             std::to_string(tasks_[*listed].job.zone));
    }
    return {};
  }

  // Before anything is written: a zone whose converted file is one of the
  // listed zone files, there or not yet, is refused, so that no zone file
  // is ever written, or read back as another zone.
  void refuse_zones_converted_into_listed_zones() {
    const listed_files& zones = zone_files();
    for (std::size_t place = 0; place < tasks_.size(); ++place) {
      zone_task& task = tasks_[place];
      std::optional<std::size_t> listed = zones.find(task.job.converted_file_name);
      if (!listed) continue;
      std::string other = *listed == place ? std::string() : tasks_[*listed].job.zone_file_name;
      task.result = {0, converted_into_zone_file(task.job, other), {}, false};
      task.status = zone_status::refused;
    }
  }

  // Before anything is written: a zone whose converted file is no regular
  // file (a symbolic link, a FIFO, a device) is refused, as what is there
  // would be replaced by a file; -c is the way to a stream.
  void refuse_converted_files_not_regular() {
    for (zone_task& task : tasks_) {
      if (task.status != zone_status::to_convert) continue;
      const zone_job& job = task.job;
      entry_kind kind = system_.kind_of_entry(directory_.open.get(), job.converted_file_name);
      if (!refused_as_not_regular(kind)) continue;
      task.result = {0,
                     job.zone_file_name + ": the converted file " + job.converted_file_name +
                         " is " + not_regular_file(kind),
                     {},
                     false};
      task.status = zone_status::refused;
    }
  }

  system_interface& system_;
  const batch_settings& settings_;
  converted_files_directory& directory_;
  std::vector<zone_task>& tasks_;
  std::optional<listed_files> zone_files_;
};

// What the zone would come to, found by looking only: a zone file that
// cannot be opened, a directory or one shorter than a record fails as a
// run would find; any other is converted, its stars counted from its size.
zone_outcome planned_outcome(system_interface& system, const zone_task& task,
                             bool to_standard_output) {
  if (task.status != zone_status::to_convert) return outcome_of(task, to_standard_output);
  zone_task planned;
  planned.job = task.job;
  const std::string& name = task.job.zone_file_name;
  // Opened as the conversion opens it, for the same reasons.
  opened_zone zone = open_zone_file(system, name);
  zone_result& result = planned.result;
  if (!zone.is_open()) {
    result = zone.open_failure;
  } else {
    (void)zone.file.close();  // only looked at
    const directory_entry& entry = zone.entry;
    result.stars = entry.size / star_record_size;
    result.bytes_ignored = static_cast<int32_t>(entry.size % star_record_size);
    if (result.stars == 0) result.message = name + ": empty zone file (no whole record)";
  }
  planned.status = status_of(result);
  return outcome_of(planned, to_standard_output);
}

// The dry run's line for it, ended by '\n'.
std::string plan_line(const zone_outcome& planned, bool into_table) {
  std::string line(status_name(planned.status));
  switch (planned.status) {
    case zone_status::converted:
      line = "read " + planned.zone_file + " (" + star_count(planned.stars) + ")" +
             (into_table ? ", into " : ", write ") +
             (planned.converted_file == "-" ? "standard output" : planned.converted_file);
      break;
    case zone_status::left_out:
    case zone_status::missing:
      line += " " + planned.zone_file;
      break;
    case zone_status::to_convert:
    case zone_status::failed:
    case zone_status::refused:
    case zone_status::skipped:
    case zone_status::unflushed:  // never planned
      line += " " + planned.reason;
      break;
  }
  return line + "\n";
}

// What the table would hold: "write cat.fits: 288 zones, 30490631 stars",
// or the zones that would stop it.
std::string table_plan_line(const std::string& table, const std::vector<zone_outcome>& outcomes) {
  uint64_t stars = 0;
  uint64_t zones = 0;
  std::vector<int32_t> stopping;
  for (const zone_outcome& planned : outcomes) {
    if (planned.status == zone_status::converted) {
      ++zones;
      stars += planned.stars;
    } else if (planned.status != zone_status::left_out) {
      stopping.push_back(planned.zone);
    }
  }
  if (!stopping.empty()) {
    return "no table " + table + ": stopped by " + pasteable_zone_list(stopping) + "\n";
  }
  return "write " + table + ": " + std::to_string(zones) + (zones == 1 ? " zone, " : " zones, ") +
         star_count(stars) + "\n";
}

}  // namespace

std::vector<zone_task> listed_tasks(const batch_settings& settings) {
  std::vector<zone_task> tasks;
  tasks.reserve(settings.zones.size());
  for (std::size_t place = 0; place < settings.zones.size(); ++place) {
    int32_t zone = settings.zones[place];
    zone_task& task = tasks.emplace_back();
    task.job.zone_file_name = place < settings.zone_files.size()
                                  ? settings.zone_files[place]
                                  : zone_file_name(settings.pathz, zone);
    task.job.converted_file_name = !settings.into.empty()
                                       ? settings.into
                                       : converted_file_name(settings.fnbase, zone) +
                                             std::string(file_name_extension(settings.format));
    task.job.zone = zone;
  }
  return tasks;
}

converted_files_directory directory_of_converted_files(const batch_settings& settings) {
  std::string_view fnbase = settings.into.empty() ? settings.fnbase : settings.into;
  return {std::string(fnbase.substr(0, fnbase.size() - last_path_component(fnbase).size())), {}};
}

status plan_run(system_interface& system, const batch_settings& settings,
                converted_files_directory& directory, std::vector<zone_task>& tasks,
                report_destination& report) {
  return planner(system, settings, directory, tasks).plan(report);
}

void find_left_files(system_interface& system, const converted_files_directory& directory,
                     std::vector<zone_task>& tasks) {
  auto by_stem = left_files_by_stem(system, directory.open.get(), directory.part);
  if (by_stem.empty()) return;
  for (zone_task& task : tasks) {
    auto found = by_stem.find(temporary_stem_of(task.job.converted_file_name));
    if (found != by_stem.end() && task.status == zone_status::to_convert) {
      task.job.left_files = found->second;
    }
  }
}

int say_dry_run(system_interface& system, const batch_settings& settings,
                const std::vector<zone_task>& tasks, run_reporter& reporter) {
  int status = 0;
  std::vector<zone_outcome> outcomes;
  outcomes.reserve(tasks.size());
  for (const zone_task& task : tasks) {
    outcomes.push_back(planned_outcome(system, task, settings.to_standard_output));
    const zone_outcome& planned = outcomes.back();
    reporter.say_on_output(plan_line(planned, !settings.into.empty()));
    if (planned.status == zone_status::converted && !planned.reason.empty()) {
      (void)write_lines(system, text_stream::errors, "zoneconv: " + planned.reason + "\n");
    }
    if (planned.status != zone_status::converted && planned.status != zone_status::skipped &&
        planned.status != zone_status::left_out) {
      status = 1;
    }
  }
  if (!settings.into.empty()) reporter.say_on_output(table_plan_line(settings.into, outcomes));
  if (!settings.quiet) {
    (void)write_lines(system, text_stream::errors, summary_line(outcomes, true));
  }
  return status | reporter.status();
}
