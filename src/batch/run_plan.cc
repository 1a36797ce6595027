/*
 * Looks ahead at a batch by finding and opening files, writing none, so that the run can stop
 * early or a dry run can be printed. skip_converted_files_there settles tasks in place;
 * planned_outcome keeps whatever is already settled and works out the rest on a copy. plan_line
 * then turns that outcome into one line of text.
 */
#include "batch/run_plan.h"

#include "catalogue/star_record.h"

std::string missing_directory(system_interface& system, const std::string& directory_part) {
  if (directory_part.empty() || system.identity_of(directory_part)) return {};
  // Opened only for the system's own reason (missing, not a directory, a
  // name too long, no right to search it).
  std::string reason = "not found";
  // If this open succeeds although the identity lookup found nothing, the handle is closed and the
  // reason stays "not found": the run is stopped either way.
  opened_file opened = system.open_for_reading(directory_part);
  if (opened.error) {
    reason = opened.error.reason;
  } else {
    (void)system.close_file(opened.handle);
  }
  return directory_part + ": " + reason +
         " (the directory of the converted files); no zone converted";
}

void skip_converted_files_there(system_interface& system, std::vector<zone_task>& tasks) {
  for (zone_task& task : tasks) {
    // A task settled earlier keeps its own outcome, so a refused zone is not turned into a skipped
    // one.
    if (task.settled) continue;
    directory_entry entry = system.find_entry(task.job.converted_file_name);
    // A directory of that name does not count as a converted file, so its zone stays unsettled.
    if (entry.found && !entry.directory && entry.size > 0) {
      task.skipped = true;
      task.settled = true;
    }
  }
}

zone_outcome planned_outcome(system_interface& system, const zone_task& task,
                             bool to_standard_output) {
  if (task.settled) return outcome_of(task, to_standard_output);
  // The caller's task is const and stays unsettled; only its job is copied, and the result is
  // filled in afresh.
  zone_task planned;
  planned.job = task.job;
  const std::string& name = task.job.zone_file_name;
  // Opened as the conversion opens it, for the same reasons.
  opened_zone zone = open_zone_file(system, name);
  zone_result& result = planned.result;
  if (!zone.is_open()) {
    result = zone.failure;
    return outcome_of(planned, to_standard_output);
  }
  (void)system.close_file(zone.file.handle);
  const directory_entry& entry = zone.entry;
  // A file of two whole records and 5 more bytes gives 2 stars and 5 bytes ignored.
  result.stars = entry.size / star_record_size;
  result.bytes_ignored = static_cast<int32_t>(entry.size % star_record_size);
  if (result.stars == 0) result.failure = name + ": empty zone file (no whole record)";
  return outcome_of(planned, to_standard_output);
}

std::string plan_line(const zone_outcome& planned) {
  // The status name starts the line for every status but converted, which replaces it with its own
  // wording.
  std::string line(status_name(planned.status));
  switch (planned.status) {
    case zone_status::converted:
      line = "read " + planned.zone_file + " (" + star_count(planned.stars) + "), write " +
             (planned.converted_file == "-" ? "standard output" : planned.converted_file);
      break;
    case zone_status::missing:
      line += " " + planned.zone_file;
      break;
    case zone_status::failed:
    case zone_status::refused:
    case zone_status::skipped:
      line += " " + planned.reason;
      break;
  }
  return line + "\n";
}
