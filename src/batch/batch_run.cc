// One converter converts one zone after another; with more than one job,
// each runs on a thread of its own and takes the next zone not yet taken,
// while the program's own thread reports the zones in the order listed as
// they are done and keeps the progress display. With one job everything
// runs on the program's own thread.
#include "batch/batch_run.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "batch/converter.h"
#include "batch/progress.h"
#include "batch/text_output.h"
#include "platform/interrupt.h"

namespace {

class batch {
 public:
  batch(system_interface& system, const batch_settings& settings, bool shown)
      : system_(system), display_(system, shown) {
    for (int32_t zone : settings.zones) {
      tasks_.push_back({zone_file_name(settings.pathz, zone),
                        converted_file_name(settings.fnbase, zone),
                        {},
                        false});
      // The sizes are for the time left, which only the display shows.
      if (shown) bytes_ += system.find_entry(tasks_.back().zone_file_name).size;
    }
  }

  int run(int jobs) {
    remove_held_files_when_interrupted();
    jobs = std::min({jobs, static_cast<int>(tasks_.size()), interrupt_slots});
    if (jobs <= 1) {
      progress_.tick = [this] { display_.update(counts()); };
      run_converter(
          system_, [this] { return next_task(); }, [this](zone_task& task) { report(task); }, 0,
          progress_);
    } else {
      run_on_threads(jobs);
    }
    display_.erase();
    return status_;
  }

 private:
  // The next zone not yet taken by any converter.
  zone_task* next_task() {
    std::size_t next = next_++;
    return next < tasks_.size() ? &tasks_[next] : nullptr;
  }

  void run_on_threads(int jobs) {
    std::vector<std::thread> converters;
    converters.reserve(static_cast<std::size_t>(jobs));
    for (int slot = 0; slot < jobs; ++slot) {
      converters.emplace_back([this, slot] {
        run_converter(
            system_, [this] { return next_task(); },
            [this](zone_task& task) {
              std::lock_guard<std::mutex> hold(lock_);
              task.done = true;
              finished_.notify_one();
            },
            slot, progress_);
      });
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

  progress_counts counts() const {
    return {zones_done_, tasks_.size(), progress_.stars.load(), progress_.bytes_read.load(),
            bytes_};
  }

  // The zone's line: on standard output when converted, on standard error
  // when not.
  void report(const zone_task& task) {
    ++zones_done_;
    display_.erase();
    const zone_result& result = task.result;
    std::string line;
    int32_t error = 0;
    if (result.failure.empty()) {
      line = task.zone_file_name + " -> " + task.converted_file_name + ": " +
             std::to_string(result.stars) + " stars\n";
      error = write_lines(system_, text_stream::output, line);
    } else {
      line = "zoneconv: " + result.failure + "\n";
      error = write_lines(system_, text_stream::errors, line);
      status_ = 1;
    }
    if (error != 0) status_ = 1;
    display_.update(counts());
  }

  system_interface& system_;
  progress_display display_;
  std::vector<zone_task> tasks_;
  uint64_t bytes_ = 0;
  conversion_progress progress_;
  std::size_t zones_done_ = 0;
  int status_ = 0;

  std::atomic<std::size_t> next_{0};
  std::mutex lock_;
  std::condition_variable finished_;
};

}  // namespace

int run_batch(system_interface& system, const batch_settings& settings) {
  bool shown = !settings.quiet && system.standard_error_is_terminal();
  return batch(system, settings, shown).run(settings.jobs);
}
