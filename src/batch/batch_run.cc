// One converter converts one zone after another; with more than one job,
// each runs on a thread of its own and takes the next zone not yet taken,
// while the program's own thread reports the zones in the order listed as
// they are done and keeps the progress display. With one job everything
// runs on the program's own thread, as it does when the system makes no
// thread for a converter.
//
// Before anything is written, the directory of the converted files is
// looked for, standard output refused if it is one of the listed zone
// files, and the report file made; every zone whose converted file is
// one of the listed zone files is refused, and with --no-clobber every
// zone whose converted file is there is skipped; the directory is then
// searched once for the files that killed runs left there. A dry run
// stops after the refusals and skips, and says what each zone would do.
#include "batch/batch_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "batch/converter.h"
#include "batch/listed_files.h"
#include "batch/progress.h"
#include "batch/report_table.h"
#include "batch/run_plan.h"
#include "batch/run_summary.h"
#include "batch/text_output.h"
#include "catalogue/csv_line.h"
#include "inout/io_error.h"
#include "platform/converted_file_protocol.h"

namespace {

// The most files one converter has open at once: the zone file, the
// converted file's name, and then a file left beside it or the new one.
constexpr int descriptors_per_converter = 3;

class batch {
 public:
  batch(system_interface& system, const batch_settings& settings, bool shown)
      : system_(system), display_(system, shown), settings_(settings), report_(system) {
    std::string_view fnbase = settings.fnbase;
    directory_part_ = fnbase.substr(0, fnbase.size() - last_path_component(fnbase).size());
    for (std::size_t place = 0; place < settings.zones.size(); ++place) {
      int32_t zone = settings.zones[place];
      zone_task task;
      task.job.zone_file_name = place < settings.zone_files.size()
                                    ? settings.zone_files[place]
                                    : zone_file_name(settings.pathz, zone);
      task.job.converted_file_name = converted_file_name(settings.fnbase, zone) +
                                     std::string(file_name_extension(settings.format));
      task.job.zone = zone;
      tasks_.push_back(std::move(task));
      // The sizes are for the time left, which only the display shows.
      if (shown) bytes_ += system.find_entry(tasks_.back().job.zone_file_name).size;
    }
  }

  int run(int jobs) {
    if (!plan()) return 1;
    if (settings_.dry_run) return say_plan();
    remove_held_files_when_interrupted();
    if (settings_.to_standard_output) {
      // One zone after another, each written out as it is read: the lines
      // come in the order listed, and only a block is held at a time.
      jobs = 1;
      if (settings_.format == output_format::csv) write_records_header();
    } else {
      find_left_files();
    }
    int by_descriptors = std::max(1, system_.spare_descriptors() / descriptors_per_converter);
    jobs = std::min({jobs, static_cast<int>(tasks_.size()), interrupt_slots, by_descriptors});
    if (jobs <= 1) {
      run_alone();
    } else {
      run_on_threads(jobs);
    }
    display_.erase();
    if (directory_ != no_file) (void)system_.close_file(directory_);
    end_run();
    if (output_closed_) system_.end_as_closed_pipe_ends();
    return status_;
  }

 private:
  // What is settled before any zone: false, said, when the run cannot go
  // on.
  bool plan() {
    std::string stop;
    if (!settings_.to_standard_output) stop = missing_directory(system_, directory_part_);
    if (stop.empty() && !settings_.to_standard_output && !settings_.dry_run) {
      stop = open_directory();
    }
    if (stop.empty()) stop = leave_out_missing_zone_files();
    if (stop.empty()) stop = output_refusal();
    if (stop.empty() && !settings_.report.empty() && settings_.report != "-") {
      stop = report_refusal();
    }
    if (stop.empty() && !settings_.report.empty()) stop = report_.open(settings_.report);
    if (!stop.empty()) {
      (void)write_lines(system_, text_stream::errors, "zoneconv: " + stop + "\n");
      return false;
    }
    if (!settings_.to_standard_output) {
      refuse_zones_converted_into_listed_zones();
      if (settings_.no_clobber) skip_converted_files_there(system_, tasks_);
    }
    return true;
  }

  // A list none of whose zone files is there (a wrong prefix, most
  // likely) is said in one line, and nothing is converted; with
  // --existing the zones whose zone file is not there are left out.
  std::string leave_out_missing_zone_files() {
    std::size_t there = 0;
    for (zone_task& task : tasks_) {
      bool found = system_.find_entry(task.job.zone_file_name).found;
      there += found ? 1 : 0;
      if (!found && settings_.existing) task.left_out = task.settled = true;
    }
    if (there > 0 || tasks_.size() < 2) return {};
    return "none of the " + std::to_string(tasks_.size()) + " listed zone files is there (" +
           tasks_.front().job.zone_file_name + " ... " + tasks_.back().job.zone_file_name +
           "); no zone converted";
  }

  // The dry run: each zone's line on standard output, in the order
  // listed, with the warnings and the summary a run would give; the
  // status a run would end with as far as looking can tell.
  int say_plan() {
    std::vector<zone_outcome> outcomes;
    outcomes.reserve(tasks_.size());
    for (const zone_task& task : tasks_) {
      outcomes.push_back(planned_outcome(system_, task, settings_.to_standard_output));
      const zone_outcome& planned = outcomes.back();
      if (!output_lost_) {
        if (system_error error = write_lines(system_, text_stream::output, plan_line(planned))) {
          say_output_lost(error);
        }
      }
      if (planned.status == zone_status::converted && !planned.reason.empty()) {
        (void)write_lines(system_, text_stream::errors, "zoneconv: " + planned.reason + "\n");
      }
      if (planned.status != zone_status::converted && planned.status != zone_status::skipped &&
          !planned.left_out) {
        status_ = 1;
      }
    }
    if (!settings_.quiet)
      (void)write_lines(system_, text_stream::errors, summary_line(outcomes, true));
    return status_;
  }

  // The summary line and the report table, after the last zone. With
  // --stdout, the zones that standard output did not take are not
  // converted, for the same reason as the one it failed in.
  void end_run() {
    if (settings_.to_standard_output && output_lost_) {
      for (std::size_t place = next_; place < tasks_.size(); ++place) {
        if (!tasks_[place].settled) tasks_[place].result = lost_output_;
      }
    }
    std::vector<zone_outcome> outcomes;
    outcomes.reserve(tasks_.size());
    for (const zone_task& task : tasks_)
      outcomes.push_back(outcome_of(task, settings_.to_standard_output));
    if (!settings_.quiet && !output_closed_)
      (void)write_lines(system_, text_stream::errors, summary_line(outcomes, false));
    // Standard output that was lost has been said already.
    if (settings_.report.empty() || (settings_.report == "-" && output_lost_)) return;
    std::string failed = report_.write(outcomes);
    if (failed.empty()) return;
    (void)write_lines(system_, text_stream::errors, "zoneconv: " + failed + "\n");
    status_ = 1;
  }

  // The next zone not yet taken by any converter.
  zone_task* next_task() {
    // Records that standard output no longer takes are not made.
    if (settings_.to_standard_output && output_lost_) return nullptr;
    std::size_t next = next_++;
    return next < tasks_.size() ? &tasks_[next] : nullptr;
  }

  // Before anything is written: a zone whose converted file is one of the
  // listed zone files, there or not yet, is refused, so that no zone file
  // is ever written, or read back as another zone.
  void refuse_zones_converted_into_listed_zones() {
    listed_files zone_files(system_);
    for (std::size_t place = 0; place < tasks_.size(); ++place) {
      zone_files.add(tasks_[place].job.zone_file_name, place);
    }
    for (std::size_t place = 0; place < tasks_.size(); ++place) {
      zone_task& task = tasks_[place];
      const std::string& converted = task.job.converted_file_name;
      std::optional<std::size_t> listed = zone_files.find(converted);
      if (!listed) continue;
      std::string what = "the converted file " + converted;
      what += *listed == place ? " is the zone file itself"
                               : " is the listed zone file " + tasks_[*listed].job.zone_file_name;
      task.result = {0, task.job.zone_file_name + ": " + what, {}, false};
      task.settled = true;
    }
  }

  // Standard output that is one of the listed zone files (appended to
  // it, say) would be fed its own lines and read them back: the refusal,
  // else empty. A device fails as a zone file on its own, before it is
  // read, so /dev/null as standard output stops no run.
  std::string output_refusal() {
    open_file_facts facts = system_.facts_of(system_.standard_handle(standard_stream::output));
    if (facts.kind == file_kind::character_device) return {};
    std::optional<file_identity> output = facts.identity;
    if (!output) return {};
    listed_files zone_files(system_);
    for (std::size_t place = 0; place < tasks_.size(); ++place) {
      zone_files.add(tasks_[place].job.zone_file_name, place);
    }
    std::optional<std::size_t> listed = zone_files.find(*output);
    if (!listed) return {};
    return "standard output is the listed zone file " + tasks_[*listed].job.zone_file_name;
  }

  // A report that would be one of the run's zone files or converted
  // files, there or not yet: the refusal, else empty.
  std::string report_refusal() {
    listed_files zone_files(system_);
    listed_files converted_files(system_);
    for (std::size_t place = 0; place < tasks_.size(); ++place) {
      zone_files.add(tasks_[place].job.zone_file_name, place);
      if (!settings_.to_standard_output) {
        converted_files.add(tasks_[place].job.converted_file_name, place);
      }
    }
    const std::string& report = settings_.report;
    if (auto listed = zone_files.find(report)) {
      return "the report " + report + " is the listed zone file " +
             tasks_[*listed].job.zone_file_name;
    }
    if (auto listed = converted_files.find(report)) {
      return "the report " + report + " is the converted file of zone " +
             std::to_string(tasks_[*listed].job.zone);
    }
    return {};
  }

  // The directory of the converted files, opened once: every zone's files
  // are made, replaced and removed in it, whatever becomes of its path
  // meanwhile. Why the run stops when it cannot be, else empty.
  std::string open_directory() {
    opened_file opened = system_.open_directory(directory_part_);
    if (!opened.error) {
      directory_ = opened.handle;
      return {};
    }
    return (directory_part_.empty() ? "." : directory_part_) + ": " + opened.error.reason +
           " (the directory of the converted files); no zone converted";
  }

  // Each zone gets the files left beside its converted file; each of them
  // is removed when the zone's conversion holds its name, unless another
  // conversion still writes it.
  void find_left_files() {
    auto by_stem = left_files_by_stem(system_, directory_, directory_part_);
    if (by_stem.empty()) return;
    for (zone_task& task : tasks_) {
      auto found = by_stem.find(temporary_stem_of(task.job.converted_file_name));
      if (found != by_stem.end() && !task.settled) task.job.left_files = found->second;
    }
  }

  void convert(zone_task& task, conversion_blocks& blocks, int slot) {
    task.result = convert_zone_in_blocks(
        system_, task.job, blocks,
        {slot, !settings_.no_sync, settings_.format, settings_.to_standard_output, directory_},
        progress_);
    if (task.result.failure.empty() && !settings_.to_standard_output) {
      task.renamed_as = new_names_.count_replacement();
    }
  }

  // A zone that fails for lack of descriptors while other converters hold
  // theirs is converted again alone, once they have let them go and before
  // any of them starts another zone; it fails for good only alone.
  void convert_sharing_descriptors(zone_task& task, conversion_blocks& blocks, int slot) {
    std::unique_lock<std::mutex> hold(lock_);
    descriptors_let_go_.wait(hold, [this] { return waiting_to_be_alone_ == 0; });
    convert_counted(hold, task, blocks, slot);
    if (task.result.error.code != error_too_many_open_files) return;
    ++waiting_to_be_alone_;
    descriptors_let_go_.wait(hold, [this] { return converting_ == 0; });
    convert_counted(hold, task, blocks, slot);
    --waiting_to_be_alone_;
    descriptors_let_go_.notify_all();
  }

  // Converts, counted meanwhile among the converters with files open.
  void convert_counted(std::unique_lock<std::mutex>& hold, zone_task& task,
                       conversion_blocks& blocks, int slot) {
    ++converting_;
    hold.unlock();
    convert(task, blocks, slot);
    hold.lock();
    --converting_;
    descriptors_let_go_.notify_all();
  }

  // One converter, on the program's own thread, which reports each zone
  // as it is done.
  void run_alone() {
    progress_.tick = [this] { display_.update(counts()); };
    conversion_blocks own;
    run_converter(
        own, [this] { return next_task(); },
        [this](zone_task& task, conversion_blocks& blocks) { convert(task, blocks, 0); },
        [this](zone_task& task) { report(task); });
  }

  // A converter on each thread the system makes, up to jobs. Threads it
  // will not make (a limit of processes or of memory) are said once, and
  // the run goes on with those made; with none, on the program's own
  // thread alone.
  void run_on_threads(int jobs) {
    // Each converter's blocks are made before its thread, so that memory
    // short for them is a thread not made; reserved, so that none moves.
    std::vector<conversion_blocks> converter_blocks;
    converter_blocks.reserve(static_cast<std::size_t>(jobs));
    std::vector<std::thread> converters;
    converters.reserve(static_cast<std::size_t>(jobs));
    std::error_code refused;
    for (int slot = 0; slot < jobs && !refused; ++slot) {
      try {
        conversion_blocks& own = converter_blocks.emplace_back();
        converters.emplace_back([this, slot, &own] {
          run_converter(
              own, [this] { return next_task(); },
              [this, slot](zone_task& task, conversion_blocks& blocks) {
                convert_sharing_descriptors(task, blocks, slot);
              },
              [this](zone_task& task) {
                std::lock_guard<std::mutex> hold(lock_);
                task.done = true;
                finished_.notify_one();
              });
        });
      } catch (const std::system_error& error) {
        refused = error.code();
      } catch (const std::bad_alloc&) {
        refused = std::make_error_code(std::errc::not_enough_memory);
      }
    }
    while (converter_blocks.size() > converters.size()) converter_blocks.pop_back();
    if (refused) {
      std::size_t started = std::max<std::size_t>(converters.size(), 1);
      (void)write_lines(system_, text_stream::errors,
                        "zoneconv: " + std::to_string(started) + " of " + std::to_string(jobs) +
                            " jobs started: " + refused.message() + "\n");
    }
    if (converters.empty()) {
      run_alone();
      return;
    }
    for (zone_task& task : tasks_) {
      std::unique_lock<std::mutex> hold(lock_);
      while (!task.done) {
        finished_.wait_for(hold, std::chrono::milliseconds(100));
        hold.unlock();
        display_.update(counts());
        hold.lock();
      }
      hold.unlock();
      report(task);
    }
    for (std::thread& converter : converters) converter.join();
  }

  // The CSV header line, once for every zone's lines.
  void write_records_header() {
    std::string header = csv_header() + "\r\n";
    if (system_error error =
            system_.write_file(system_.standard_handle(standard_stream::output), header.data(),
                               static_cast<int32_t>(header.size()))) {
      say_output_lost(error);
    }
  }

  // Standard output that cannot be written is said once on standard
  // error, and tried no more.
  // With --stdout the records were what it was for: a reader that went
  // away ends the run as it ends cat, with nothing said.
  void say_output_lost(const system_error& error) {
    if (output_lost_) return;
    output_lost_ = true;
    status_ = 1;
    lost_output_ = {0, "standard output: " + error.reason, error, true};
    output_closed_ = settings_.to_standard_output &&
                     (error.code == error_no_data || error.code == error_broken_pipe);
    if (output_closed_) return;
    (void)write_lines(system_, text_stream::errors,
                      "zoneconv: write error: " + error.reason + "\n");
  }

  // A converted zone's new name reaches stable storage with its
  // directory's entries before the zone is said to be converted. One flush
  // serves every zone renamed before it began, so zones that end together
  // share it. A zone whose name the flush failed to keep is not converted:
  // a crash could still bring back the earlier file.
  void flush_directory_before_saying(zone_task& task) {
    if (task.renamed_as == 0 || settings_.no_sync) return;
    system_error error = new_names_.make_sure_of(task.renamed_as, directory_, directory_part_);
    if (!error) return;
    std::string directory = directory_part_.empty() ? "." : directory_part_;
    task.result.failure = directory + ": " + error.reason + " (the new name of " +
                          task.job.converted_file_name + " may not be on disk)";
    task.result.error = std::move(error);
  }

  progress_counts counts() const {
    return {zones_done_, tasks_.size(), progress_.stars.load(), progress_.bytes_read.load(),
            bytes_};
  }

  // The zone's line: on standard output when converted, on standard error
  // when not. Standard output that cannot be written is said once on
  // standard error, and tried no more.
  void report(zone_task& task) {
    flush_directory_before_saying(task);
    ++zones_done_;
    display_.erase();
    const zone_result& result = task.result;
    std::string names = task.job.zone_file_name + " -> " + task.job.converted_file_name;
    if (task.left_out) {
      // Counted in the summary alone.
    } else if (task.skipped) {
      if (zone_lines()) say_on_output(names + ": skipped, there already\n");
    } else if (result.output_failed) {
      say_output_lost(result.error);
    } else if (result.failure.empty() && settings_.to_standard_output) {
      // Standard output holds the records: the zone's line goes beside the
      // failures.
      if (!settings_.quiet) {
        (void)write_lines(system_, text_stream::errors,
                          task.job.zone_file_name + ": " + star_count(result.stars) + "\n");
      }
    } else if (result.failure.empty()) {
      if (zone_lines()) say_on_output(names + ": " + star_count(result.stars) + "\n");
    } else {
      (void)write_lines(system_, text_stream::errors, "zoneconv: " + result.failure + "\n");
      status_ = 1;
    }
    if (result.failure.empty() && result.bytes_ignored > 0) {
      (void)write_lines(
          system_, text_stream::errors,
          "zoneconv: " + ignored_bytes_text(task.job.zone_file_name, result.bytes_ignored) + "\n");
    }
    display_.update(counts());
  }

  // Whether each converted or skipped zone gets its line on standard
  // output, which the report takes instead when it goes there.
  bool zone_lines() const { return !settings_.quiet && settings_.report != "-"; }

  // A line on standard output, unless it was lost.
  void say_on_output(const std::string& line) {
    if (output_lost_) return;
    if (system_error error = write_lines(system_, text_stream::output, line)) {
      say_output_lost(error);
    }
  }

  system_interface& system_;
  progress_display display_;
  const batch_settings& settings_;
  report_destination report_;
  std::string directory_part_;   // of every converted file's name
  file_id directory_ = no_file;  // open on it while the zones are converted
  std::vector<zone_task> tasks_;
  uint64_t bytes_ = 0;
  conversion_progress progress_;
  std::size_t zones_done_ = 0;
  new_names_flush new_names_{system_};  // the new names the run's zones took, on disk
  bool output_lost_ = false;
  zone_result lost_output_;     // what a zone that standard output did not take came to
  bool output_closed_ = false;  // with --stdout, by a reader that went away
  int status_ = 0;

  std::atomic<std::size_t> next_{0};
  std::mutex lock_;
  std::condition_variable finished_;
  std::condition_variable descriptors_let_go_;
  int converting_ = 0;           // converters with a zone's files open
  int waiting_to_be_alone_ = 0;  // zones to convert again alone
};

}  // namespace

int run_batch(system_interface& system, const batch_settings& settings) {
  bool shown =
      !settings.quiet && system.facts_of(system.standard_handle(standard_stream::error)).terminal;
  return batch(system, settings, shown).run(settings.jobs);
}
