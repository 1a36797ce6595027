// Sorted runs: chunks sorted by key into one scratch file, then merged.
#include "batch/table/sorted_runs.h"

#include <algorithm>
#include <cstring>

#include "platform/temporary_name.h"

// The key is stored high byte first, as FITS has its integers: bytes ending in 1, 2 after six
// zeros give 258. Built byte by byte, it needs no alignment and does not depend on the machine's
// byte order.
int64_t key_of(const unsigned char* row, std::size_t key_at) {
  uint64_t bits = 0;
  for (std::size_t k = 0; k < 8; ++k) bits = bits << 8 | row[key_at + k];
  return static_cast<int64_t>(bits);
}

run_file::~run_file() { close(); }

// Forgetting the handle makes a second call do nothing, so the destructor may follow an earlier
// close.
void run_file::close() {
  if (file_ != no_file) (void)system_.close_file(file_);
  file_ = no_file;
}

system_error run_file::make(file_id directory, const std::string& beside) {
  std::string stem = temporary_stem_of(beside);
  for (;;) {
    opened_file made = system_.create_unnamed(directory, temporary_name(stem));
    if (made.error.kind == error_kind::exists) continue;  // another's, drawn by chance
    if (made.error) return made.error;
    file_ = made.value.handle;
    return {};
  }
}

void run_file::add(const std::vector<sorted_run>& runs) {
  std::lock_guard<std::mutex> hold(lock_);
  runs_.insert(runs_.end(), runs.begin(), runs.end());
}

// A copy, taken and sorted under the lock. The order by zone, then by chunk within the zone,
// matters to the merge: it settles equal keys by a run's position, and so keeps rows of one key in
// the order they came.
std::vector<sorted_run> run_file::runs_in_order() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<sorted_run> runs = runs_;
  std::sort(runs.begin(), runs.end(), [](const sorted_run& a, const sorted_run& b) {
    return a.zone_place != b.zone_place ? a.zone_place < b.zone_place : a.number < b.number;
  });
  return runs;
}

namespace {

// The sorted rows go out through a buffer of this many bytes at most.
constexpr std::size_t staging_bytes = std::size_t{256} << 10;

// Rounded down to whole rows, but one row at the least: with rows of 300 bytes, 1000 gives 900 and
// 100 gives 300.
std::size_t whole_rows(std::size_t bytes, std::size_t row_size) {
  return std::max<std::size_t>(1, bytes / row_size) * row_size;
}

}  // namespace

run_writer::run_writer(run_file& to, row_key key, uint32_t zone_place, std::size_t chunk_bytes)
    : to_(to),
      key_(key),
      zone_place_(zone_place),
      capacity_(whole_rows(chunk_bytes, key.row_size)),
      chunk_(new unsigned char[capacity_]),
      staged_capacity_(std::min(capacity_, whole_rows(staging_bytes, key.row_size))) {
  order_.reserve(capacity_ / key_.row_size);
  staged_.reset(new unsigned char[staged_capacity_]);
}

// The bytes may be cut anywhere, even inside a row. The chunk's capacity is a multiple of the row
// size, so a full chunk ends with a whole row. With a capacity of 900 and 800 filled, 250 more
// bytes write one chunk and leave 150 in the next.
system_error run_writer::add(const char* bytes, std::size_t size) {
  while (size > 0) {
    std::size_t taken = std::min(size, capacity_ - filled_);
    std::memcpy(chunk_.get() + filled_, bytes, taken);
    filled_ += taken;
    bytes += taken;
    size -= taken;
    if (filled_ == capacity_) {
      if (system_error error = write_chunk()) return error;
    }
  }
  return {};
}

system_error run_writer::finish() {
  // Chunks written before held whole rows, so what is left over here is what the zone's bytes as a
  // whole leave over. A zone without rows makes no run.
  if (filled_ % key_.row_size != 0) {
    return {1, error_kind::other, "a part row at the end of a zone's rows"};
  }
  return filled_ == 0 ? system_error{} : write_chunk();
}

// Sorts pairs of key and row number instead of the rows themselves, then copies each row once, in
// sorted order, through the staging buffer to the scratch file.
system_error run_writer::write_chunk() {
  std::size_t rows = filled_ / key_.row_size;
  order_.clear();
  for (std::size_t row = 0; row < rows; ++row) {
    order_.emplace_back(key_of(chunk_.get() + row * key_.row_size, key_.key_at),
                        static_cast<uint32_t>(row));
  }
  // By key, then by the row's place: stable.
  std::sort(order_.begin(), order_.end());
  // The whole run's place is taken at once, so that its rows lie together, as the merge reads
  // them.
  uint64_t at = to_.reserve(filled_);
  sorted_run run{zone_place_, static_cast<uint32_t>(runs_.size()), at, rows, {}};
  run.samples.reserve((rows + sample_stride - 1) / sample_stride);
  // Sample i is the key of row i * sample_stride, starting with row 0; the split into ranges works
  // out row numbers from this.
  for (std::size_t k = 0; k < rows; k += sample_stride) run.samples.push_back(order_[k].first);
  std::size_t staged = 0;
  for (std::size_t k = 0; k < rows; ++k) {
    std::memcpy(staged_.get() + staged, chunk_.get() + order_[k].second * key_.row_size,
                key_.row_size);
    staged += key_.row_size;
    // The staging buffer holds whole rows, so it fills exactly; the last row sends out what a
    // part-filled one has.
    if (staged == staged_capacity_ || k + 1 == rows) {
      if (system_error error = to_.write_at(staged_.get(), staged, at)) {
        return error;
      }
      at += staged;
      staged = 0;
    }
  }
  // Kept only once all its rows are written: an error above returns before the run is listed.
  runs_.push_back(run);
  filled_ = 0;
  return {};
}

namespace {

// A run as the merge reads it: its rows not yet read, and its buffer.
struct run_cursor {
  uint64_t next_at = 0;    // in the scratch file
  uint64_t rows_left = 0;  // not yet read into the buffer
  unsigned char* buffer = nullptr;
  std::size_t capacity = 0;  // rows the buffer holds
  std::size_t buffered = 0;  // rows in it
  std::size_t taken = 0;     // of them, merged already
  int64_t key = 0;           // of the row at taken
};

}  // namespace

// Merges through a heap with one entry for each run, keyed by that run's next row. Each turn
// passes the least row to the counter and the output, then moves its run on by one row.
system_error merge_runs(system_interface& system, file_id runs_file,
                        const std::vector<sorted_run>& runs, row_key key, file_id to, uint64_t at,
                        row_key_counter& counter, const merge_limits& limits) {
  const std::size_t row_size = key.row_size;
  // An equal share of the budget, but no less than min_read_bytes, so many runs can take more than
  // the budget in all; the caller keeps their number down. A budget of 10000 bytes over 4 runs
  // gives 25 rows of 100 bytes each, if the minimum is no larger.
  std::size_t each = runs.empty() ? row_size : limits.read_budget / runs.size();
  std::size_t rows_each = whole_rows(std::max(each, limits.min_read_bytes), row_size) / row_size;
  // Each run's buffer, no larger than the run.
  std::vector<std::size_t> capacities(runs.size());
  std::size_t total = 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    capacities[r] = static_cast<std::size_t>(
        std::max<uint64_t>(1, std::min<uint64_t>(rows_each, runs[r].rows)));
    total += capacities[r];
  }
  std::unique_ptr<unsigned char[]> buffers(
      new unsigned char[std::max<std::size_t>(1, total) * row_size]);
  std::size_t out_capacity = whole_rows(limits.write_bytes, row_size);
  std::unique_ptr<unsigned char[]> out(new unsigned char[out_capacity]);
  std::size_t out_filled = 0;

  std::vector<run_cursor> cursors(runs.size());
  // Loads the next rows of a run over those already merged. With none left it sets buffered and
  // taken both to 0, which the loop below takes as the run's end.
  auto refill = [&](run_cursor& c) -> system_error {
    auto rows = static_cast<std::size_t>(std::min<uint64_t>(c.rows_left, c.capacity));
    std::size_t bytes = rows * row_size;
    for (std::size_t got = 0; got < bytes;) {
      transfer read = system.read_file_at(runs_file, c.buffer + got,
                                          static_cast<int32_t>(bytes - got), c.next_at + got);
      if (read.error) return read.error;
      // A read of nothing would otherwise repeat for ever, as got would not grow.
      if (read.value == 0) return {1, error_kind::other, "a sorted run ended early"};
      got += static_cast<std::size_t>(read.value);
    }
    c.next_at += bytes;
    c.rows_left -= rows;
    c.buffered = rows;
    c.taken = 0;
    if (rows > 0) c.key = key_of(c.buffer, key.key_at);
    return {};
  };
  // The heap holds the runs with rows left, the least (key, run) on top.
  std::vector<uint32_t> heap;
  heap.reserve(runs.size());
  // The standard heap puts the greatest on top, so the comparison is turned round to bring up the
  // least key. Of equal keys the run earlier in runs goes first.
  auto after = [&](uint32_t a, uint32_t b) {
    return cursors[a].key != cursors[b].key ? cursors[a].key > cursors[b].key : a > b;
  };
  unsigned char* next_buffer = buffers.get();
  for (std::size_t r = 0; r < runs.size(); ++r) {
    cursors[r] = {runs[r].at, runs[r].rows, next_buffer, capacities[r], 0, 0, 0};
    next_buffer += capacities[r] * row_size;
    if (system_error error = refill(cursors[r])) return error;
    if (cursors[r].buffered > 0) heap.push_back(static_cast<uint32_t>(r));
  }
  std::make_heap(heap.begin(), heap.end(), after);
  uint64_t stable_to = at;  // the rows before it flushed already
  auto flush_out = [&]() -> system_error {
    if (out_filled == 0) return {};
    system_error error = system.write_file_at(to, reinterpret_cast<const char*>(out.get()),
                                              static_cast<int32_t>(out_filled), at);
    // Moved on before the error is looked at; a caller that gets an error stops the merge, so the
    // position is not used again.
    at += out_filled;
    out_filled = 0;
    if (error || limits.flush_every == 0 || at - stable_to < limits.flush_every) return error;
    error = system.flush_file_part(to, stable_to, at - stable_to);
    stable_to = at;
    return error;
  };
  while (!heap.empty()) {
    // This moves the least entry to the back but leaves it in the vector. Its cursor may then
    // change key without upsetting the heap, until push_heap puts it back in or pop_back drops it.
    std::pop_heap(heap.begin(), heap.end(), after);
    run_cursor& c = cursors[heap.back()];
    counter.count(c.key);
    std::memcpy(out.get() + out_filled, c.buffer + c.taken * row_size, row_size);
    out_filled += row_size;
    if (out_filled == out_capacity) {
      if (system_error error = flush_out()) return error;
    }
    // The refill overwrites the buffer, so the row must have been copied out by now.
    if (++c.taken == c.buffered) {
      if (system_error error = refill(c)) return error;
    } else {
      c.key = key_of(c.buffer + c.taken * row_size, key.key_at);
    }
    if (c.taken < c.buffered) {
      std::push_heap(heap.begin(), heap.end(), after);
    } else {
      heap.pop_back();
    }
  }
  // Writes the last, part-filled buffer; the lines after flush the stretch too short to have
  // reached flush_every.
  if (system_error error = flush_out()) return error;
  if (limits.flush_every == 0 || at == stable_to) return {};
  return system.flush_file_part(to, stable_to, at - stable_to);
}
