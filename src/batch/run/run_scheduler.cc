// With more than one job, each converter takes the next zone not yet
// taken, while the program's own thread reports the zones in the order
// listed as they are done and keeps the progress display. With one job
// everything runs on the program's own thread, as it does when the system
// makes no thread for a converter.
#include "batch/run/run_scheduler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "batch/run/block_conversion.h"
#include "batch/run/converter.h"
#include "batch/run/piece_slots.h"
#include "batch/saying/memory_shortage.h"
#include "batch/saying/text_output.h"
#include "platform/file_closer.h"
#include "platform/interrupt.h"

namespace {

// The most files one converter has open at once: the zone file, the
// converted file's name, and then a file left beside it or the new one.
constexpr int descriptors_per_converter = 3;
// Into a table: the table's new file and held name, and a few to spare.
constexpr int table_descriptors = 4;

class scheduler {
 public:
  scheduler(system_interface& system, const batch_settings& settings,
            const converted_files_directory& directory, std::vector<zone_task>& tasks,
            run_reporter& reporter, catalogue_table* table)
      : system_(system),
        settings_(settings),
        directory_(directory),
        tasks_(tasks),
        reporter_(reporter),
        sorted_runs_(table != nullptr ? table->sorted_runs() : nullptr),
        sort_key_(table != nullptr ? table->sort_key() : row_key{}),
        closer_(system) {}

  void run() {
    doing_meanwhile converting("converting the zones");
    int jobs = settings_.to_standard_output ? 1 : settings_.jobs;
    jobs = std::min(jobs, static_cast<int>(tasks_.size()));
    int spare = system_.spare_descriptors();
    if (settings_.into.empty()) {
      jobs = std::min({jobs, interrupt_slots, std::max(1, spare / descriptors_per_converter)});
      // A closer for each converter, and a replaced file waiting for each
      // where the converters leave descriptors to spare; without memory
      // for them, the converters close the files themselves.
      doing_meanwhile starting("starting the conversion");
      memory_may_run_short closers_may_do_without;
      closer_.start(settings_.to_standard_output ? 0 : jobs,
                    std::min(jobs, spare - jobs * descriptors_per_converter));
    } else {
      // Into a table: its own slot and files apart, each converter's zone
      // file and piece, and the pieces waiting for their turn, one file
      // each.
      jobs = std::min({jobs, interrupt_slots - 2, std::max(1, (spare - table_descriptors) / 3)});
      pieces_.make(std::max(jobs, std::min(interrupt_slots - 1, spare - table_descriptors - jobs)));
    }
    if (jobs <= 1) {
      conversion_blocks own = blocks_to_start_with();
      run_alone(own);
    } else {
      run_on_threads(jobs);
    }
    closer_.stop();
  }

 private:
  // The next zone not yet taken by any converter, with its piece's slot
  // (piece_slots.h), so that the pieces waiting stay few.
  zone_task* next_task() {
    // Records that standard output no longer takes are not made.
    if (settings_.to_standard_output && reporter_.output_lost()) return nullptr;
    int slot = pieces_.take();
    std::size_t next = next_++;
    if (next >= tasks_.size()) {
      pieces_.give_back(slot);
      return nullptr;
    }
    tasks_[next].piece_slot = slot;
    return &tasks_[next];
  }

  // The zone said, and its piece appended and removed: its slot is free.
  void report(zone_task& task) {
    doing_meanwhile reporting("reporting", &task.job.zone_file_name);
    reporter_.report(task);
    pieces_.give_back(task.piece_slot);
  }

  // Once a zone has met a failure that every later one would meet, the
  // zones not yet converted are left to the reporter, unconverted.
  void convert(zone_task& task, conversion_blocks& blocks, int slot) {
    if (reporter_.run_stopped()) return;
    doing_meanwhile converting("converting", &task.job.zone_file_name);
    // A zone with a piece's slot writes in that one.
    task.result = convert_zone_in_blocks(
        system_, task.job, blocks,
        {task.piece_slot != 0 ? task.piece_slot : slot, !settings_.no_sync, settings_.format,
         settings_.to_standard_output, directory_.open.get(), !settings_.into.empty(),
         &settings_.columns.names, sorted_runs_, sort_key_, &closer_},
        reporter_.progress());
    task.status = status_of(task.result);
    if (task.result.stops_run) reporter_.stop_run();
    if (task.result.took_new_name) reporter_.count_new_name(task);
  }

  // A zone that fails for lack of descriptors while other converters hold
  // theirs is converted again alone, once they have let them go and before
  // any of them starts another zone; it fails for good only alone.
  void convert_sharing_descriptors(zone_task& task, conversion_blocks& blocks, int slot) {
    std::unique_lock<std::mutex> hold(lock_);
    descriptors_let_go_.wait(hold, [this] { return waiting_to_be_alone_ == 0; });
    convert_counted(hold, task, blocks, slot);
    if (task.result.error.kind != error_kind::too_many_open_files) return;
    ++waiting_to_be_alone_;
    descriptors_let_go_.wait(hold, [this] { return converting_ == 0; });
    closer_.close_all();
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

  // The blocks of the one converter on the program's own thread: without
  // memory for them, the run ends here.
  static conversion_blocks blocks_to_start_with() {
    doing_meanwhile starting("starting the conversion");
    return {};
  }

  // One converter, on the program's own thread, which reports each zone
  // as it is done.
  void run_alone(conversion_blocks& own) {
    reporter_.progress().tick = [this] { reporter_.show_progress(); };
    run_converter(
        own, [this] { return next_task(); },
        [this](zone_task& task, conversion_blocks& blocks) { convert(task, blocks, 0); },
        [this](zone_task& task) { report(task); });
  }

  // A converter on each thread the system makes, up to jobs. Threads it
  // will not make (a limit of processes or of memory) are said once, and
  // the run goes on with those made; with none, on the program's own
  // thread alone, in the blocks made for the first if there are any.
  void run_on_threads(int jobs) {
    // Each converter's blocks are made before its thread, so that memory
    // short for them is a thread not made; reserved, so that none moves.
    std::vector<conversion_blocks> converter_blocks;
    converter_blocks.reserve(static_cast<std::size_t>(jobs));
    std::vector<std::thread> converters;
    converters.reserve(static_cast<std::size_t>(jobs));
    std::optional<conversion_blocks> alone;
    {
      doing_meanwhile starting("starting the conversion");
      std::error_code refused;
      for (int slot = 0; slot < jobs && !refused; ++slot) {
        try {
          memory_may_run_short converter_not_started;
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
      if (converters.empty()) {
        alone = converter_blocks.empty() ? blocks_to_start_with() : std::move(converter_blocks[0]);
      }
      while (converter_blocks.size() > converters.size()) converter_blocks.pop_back();
      if (refused) {
        std::size_t started = std::max<std::size_t>(converters.size(), 1);
        (void)write_lines(system_, text_stream::errors,
                          "zoneconv: " + std::to_string(started) + " of " + std::to_string(jobs) +
                              " jobs started: " + refused.message() + "\n");
      }
    }
    if (alone) {
      run_alone(*alone);
      return;
    }
    for (zone_task& task : tasks_) {
      std::unique_lock<std::mutex> hold(lock_);
      while (!task.done) {
        finished_.wait_for(hold, std::chrono::milliseconds(100));
        hold.unlock();
        reporter_.show_progress();
        hold.lock();
      }
      hold.unlock();
      report(task);
    }
    for (std::thread& converter : converters) converter.join();
  }

  system_interface& system_;
  const batch_settings& settings_;
  const converted_files_directory& directory_;
  std::vector<zone_task>& tasks_;
  run_reporter& reporter_;
  run_file* sorted_runs_;
  row_key sort_key_;

  std::atomic<std::size_t> next_{0};
  std::mutex lock_;
  std::condition_variable finished_;
  std::condition_variable descriptors_let_go_;
  piece_slots pieces_;
  file_closer closer_;
  int converting_ = 0;           // converters with a zone's files open
  int waiting_to_be_alone_ = 0;  // zones to convert again alone
};

}  // namespace

void convert_zones(system_interface& system, const batch_settings& settings,
                   const converted_files_directory& directory, std::vector<zone_task>& tasks,
                   run_reporter& reporter, catalogue_table* table) {
  scheduler(system, settings, directory, tasks, reporter, table).run();
}
