// The rows of a table in the order of a key, in bounded memory: each
// zone's rows collected in chunks of a few MiB, each chunk sorted by its
// key (ties in the order of the rows) and written as a sorted run to one
// scratch file that every converter shares, each at a range reserved for
// it; at the table's end, the runs merged by (key, zone's place in the
// list, run's number in the zone) into the table, through read buffers
// bounded in total. The scratch file has no name (create_unnamed), so
// that nothing, not even a kill, leaves it behind.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/status.h"
#include "platform/system.h"

// Where a row's key lies: a big-endian 64-bit integer at key_at of a row
// of row_size bytes.
struct row_key {
  std::size_t row_size = 0;
  std::size_t key_at = 0;
};

int64_t key_of(const unsigned char* row, std::size_t key_at);

// A sorted run in the scratch file.
struct sorted_run {
  uint32_t zone_place = 0;  // the zone's place in the list
  uint32_t number = 0;      // from 0 within the zone, in the order of its rows
  uint64_t at = 0;          // its first byte in the scratch file
  uint64_t rows = 0;
  // The key of every sample_stride-th row, from the first: where a range
  // of keys starts in the run, found without reading it all.
  std::vector<int64_t> samples;
};

constexpr std::size_t sample_stride = 512;

// The scratch file of a run, shared by every converter.
class run_file {
 public:
  explicit run_file(system_interface& system) : system_(system) {}
  run_file(const run_file&) = delete;
  run_file& operator=(const run_file&) = delete;
  ~run_file();

  // Made beside the file named beside, in directory as the run opened it.
  system_error make(file_id directory, const std::string& beside);
  file_id file() const { return file_; }
  // Closed, once no run is read any more; the destructor closes it else.
  void close();
  // A range of bytes of its own for a run, from any thread.
  uint64_t reserve(uint64_t bytes) { return end_.fetch_add(bytes); }
  // Bytes in a range reserved, from any thread.
  system_error write_at(const unsigned char* bytes, std::size_t size, uint64_t at) {
    return system_.write_file_at(file_, reinterpret_cast<const char*>(bytes),
                                 static_cast<int32_t>(size), at);
  }
  // A zone's runs, once all its rows are in the file, from any thread.
  void add(const std::vector<sorted_run>& runs);
  // Every zone's runs, by the zone's place then the run's number.
  std::vector<sorted_run> runs_in_order() const;

 private:
  system_interface& system_;
  file_id file_ = no_file;
  std::atomic<uint64_t> end_{0};
  mutable std::mutex lock_;
  std::vector<sorted_run> runs_;
};

// One zone's rows into sorted runs. Its memory is taken when it is made:
// the rows it is given are only copied.
class run_writer {
 public:
  // chunk_bytes: what a chunk holds at most, rounded down to whole rows
  // (at least one).
  run_writer(run_file& to, row_key key, uint32_t zone_place, std::size_t chunk_bytes);
  // The next bytes of rows, in any pieces.
  system_error add(const char* bytes, std::size_t size);
  // The last chunk written; a part row left over fails.
  system_error finish();
  const std::vector<sorted_run>& runs() const { return runs_; }

 private:
  system_error write_chunk();

  run_file& to_;
  row_key key_;
  uint32_t zone_place_;
  std::size_t capacity_;  // whole rows
  std::unique_ptr<unsigned char[]> chunk_;
  std::size_t filled_ = 0;
  std::vector<std::pair<int64_t, uint32_t>> order_;  // a chunk's keys and rows
  std::unique_ptr<unsigned char[]> staged_;          // sorted rows on their way out
  std::size_t staged_capacity_;
  std::vector<sorted_run> runs_;
};

// What the merge counts as the rows pass.
class row_key_counter {
 public:
  virtual ~row_key_counter() = default;
  virtual void count(int64_t key) = 0;
};

// What the merge's buffers take: read buffers of read_budget bytes in
// all, but at least min_read_bytes (and a row) each, and no more than a
// run holds; the rows go out write_bytes at a time. Small reads (1 KiB,
// a dozen rows) let a catalogue of some thousand runs be merged in as many
// ranges as there are threads: with 4 KiB, 1,300 runs of 2 MiB (2.4 GB)
// were merged in 3 ranges, in twice the time.
struct merge_limits {
  std::size_t read_budget = std::size_t{16} << 20;
  std::size_t min_read_bytes = std::size_t{1} << 10;
  std::size_t write_bytes = std::size_t{1} << 20;
  // Rows written are flushed flush_every bytes at a time as the merge
  // goes (flush_file_part), so that the table's flush at the end has
  // little left and the disk works while the rows are merged; 0: never.
  uint64_t flush_every = 0;
};
// The runs, in runs_in_order's order, merged by key, ties by that order,
// into to from at on, every key to the counter in the order written.
// (The FITS checksum of rows of whole words does not depend on their
// order: the zones' own sums still add up to the table's.) The failure,
// if any, of the request that failed.
system_error merge_runs(system_interface& system, file_id runs_file,
                        const std::vector<sorted_run>& runs, row_key key, file_id to, uint64_t at,
                        row_key_counter& counter, const merge_limits& limits = {});
