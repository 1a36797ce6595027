// Ranges of keys, their bounds in each run, and a thread each.
#include "batch/table/ranged_merge.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>

namespace {

// Keys that part the samples into ranges of about equal size, ascending
// and each once: a range holds the keys from one up to the next.
std::vector<int64_t> range_starts(const std::vector<sorted_run>& runs, std::size_t ranges) {
  std::vector<int64_t> samples;
  for (const sorted_run& run : runs)
    samples.insert(samples.end(), run.samples.begin(), run.samples.end());
  std::sort(samples.begin(), samples.end());
  std::vector<int64_t> starts;
  for (std::size_t r = 1; r < ranges && !samples.empty(); ++r) {
    int64_t start = samples[samples.size() * r / ranges];
    if (starts.empty() || start > starts.back()) starts.push_back(start);
  }
  return starts;
}

// The first row of the run whose key is key or more: between two samples,
// found by reading the rows between them into buffer.
system_result<uint64_t> first_row_from(system_interface& system, file_id runs_file,
                                       const sorted_run& run, row_key key, int64_t start,
                                       unsigned char* buffer) {
  auto sample = std::lower_bound(run.samples.begin(), run.samples.end(), start);
  auto after = static_cast<uint64_t>(sample - run.samples.begin()) * sample_stride;
  if (sample == run.samples.begin()) return {0, {}};
  uint64_t from = after - sample_stride;
  uint64_t end = std::min(after, run.rows);
  std::size_t bytes = static_cast<std::size_t>(end - from) * key.row_size;
  for (std::size_t got = 0; got < bytes;) {
    transfer read = system.read_file_at(runs_file, buffer + got, static_cast<int32_t>(bytes - got),
                                        run.at + from * key.row_size + got);
    if (read.error) return {0, read.error};
    if (read.value == 0) return {0, {1, error_kind::other, "a sorted run ended early"}};
    got += static_cast<std::size_t>(read.value);
  }
  for (uint64_t row = from; row < end; ++row) {
    if (key_of(buffer + (row - from) * key.row_size, key.key_at) >= start) return {row, {}};
  }
  return {end, {}};
}

// Every sample_stride-th key of a run as it is merged, as run_writer
// keeps them.
class sampled_keys final : public row_key_counter {
 public:
  explicit sampled_keys(std::vector<int64_t>& samples) : samples_(samples) {}
  void count(int64_t key) override {
    if (seen_++ % sample_stride == 0) samples_.push_back(key);
  }

 private:
  std::vector<int64_t>& samples_;
  uint64_t seen_ = 0;
};

// At most most runs: consecutive runs merged together into one, appended
// to the scratch file, pass after pass. The merged run takes the place of
// its first among the others, so ties keep their order.
system_error fewer_runs(system_interface& system, run_file& scratch, std::vector<sorted_run>& runs,
                        row_key key, std::size_t most, const merge_limits& limits) {
  while (runs.size() > most) {
    std::vector<sorted_run> merged;
    for (std::size_t first = 0; first < runs.size(); first += most) {
      std::vector<sorted_run> group(
          runs.begin() + static_cast<std::ptrdiff_t>(first),
          runs.begin() + static_cast<std::ptrdiff_t>(std::min(runs.size(), first + most)));
      sorted_run run{group[0].zone_place, group[0].number, 0, 0, {}};
      for (const sorted_run& part : group) run.rows += part.rows;
      run.at = scratch.reserve(run.rows * key.row_size);
      run.samples.reserve(run.rows / sample_stride + 1);
      sampled_keys samples(run.samples);
      if (system_error error = merge_runs(system, scratch.file(), group, key, scratch.file(),
                                          run.at, samples, limits)) {
        return error;
      }
      merged.push_back(std::move(run));
    }
    runs = std::move(merged);
  }
  return {};
}

}  // namespace

system_error merge_runs_in_ranges(system_interface& system, run_file& scratch,
                                  std::vector<sorted_run> runs, row_key key, file_id to,
                                  uint64_t at, std::span<row_key_counter* const> counters,
                                  const merge_limits& limits) {
  const file_id runs_file = scratch.file();
  std::size_t most = std::max<std::size_t>(2, limits.read_budget / limits.min_read_bytes);
  if (system_error error = fewer_runs(system, scratch, runs, key, most, limits)) return error;
  // Each range reads a part of every run.
  std::size_t wanted = std::min(
      counters.size(), std::max<std::size_t>(1, most / std::max<std::size_t>(1, runs.size())));
  std::vector<int64_t> starts = range_starts(runs, wanted);
  if (starts.empty()) return merge_runs(system, runs_file, runs, key, to, at, *counters[0], limits);
  const std::size_t ranges = starts.size() + 1;
  // Each range's part of each run: bounds[r][i] the first row of range i
  // in run r, bounds[r][ranges] its end.
  std::vector<std::vector<uint64_t>> bounds(runs.size());
  std::unique_ptr<unsigned char[]> between(new unsigned char[sample_stride * key.row_size]);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    bounds[r].push_back(0);
    for (int64_t start : starts) {
      system_result<uint64_t> row =
          first_row_from(system, runs_file, runs[r], key, start, between.get());
      if (row.error) return row.error;
      bounds[r].push_back(row.value);
    }
    bounds[r].push_back(runs[r].rows);
  }
  struct range {
    std::vector<sorted_run> parts;
    uint64_t at = 0;
    system_error error;
  };
  std::vector<range> parts(ranges);
  uint64_t next = at;
  for (std::size_t i = 0; i < ranges; ++i) {
    parts[i].at = next;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      uint64_t first = bounds[r][i];
      uint64_t rows = bounds[r][i + 1] - first;
      parts[i].parts.push_back(
          {runs[r].zone_place, runs[r].number, runs[r].at + first * key.row_size, rows, {}});
      next += rows * key.row_size;
    }
  }
  merge_limits each = limits;
  each.read_budget = limits.read_budget / std::max<std::size_t>(ranges, 1);
  auto merge = [&](std::size_t i) {
    parts[i].error =
        merge_runs(system, runs_file, parts[i].parts, key, to, parts[i].at, *counters[i], each);
  };
  // The merge corrects no record: its threads need no numeric mode.
  std::vector<std::thread> threads;
  std::size_t started = 1;
  for (; started < ranges; ++started) {
    try {
      threads.emplace_back(merge, started);
    } catch (const std::system_error&) {
      break;
    }
  }
  merge(0);
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = started; i < ranges; ++i) merge(i);
  for (range& part : parts) {
    if (part.error) return part.error;
  }
  return {};
}
