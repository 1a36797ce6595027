// Sorted runs and their merge: the rows come out as a stable sort of
// every zone's rows in the order listed would put them, whatever the
// chunks, the runs, the buffers and the ranges of keys merged apart.
#include "batch/table/sorted_runs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/table/ranged_merge.h"
#include "platform/test_system.h"
#include "platform/windows_error_codes.h"

namespace {

// A row of 16 bytes: where it came from (its zone's place and its place
// in the zone), then its key, big-endian at 8.
constexpr row_key test_key{16, 8};

struct test_row {
  uint32_t zone_place;
  uint32_t place;
  int64_t key;
  bool operator==(const test_row&) const = default;
};

std::string bytes_of(const test_row& row) {
  std::string bytes(16, '\0');
  std::memcpy(bytes.data(), &row.zone_place, 4);
  std::memcpy(bytes.data() + 4, &row.place, 4);
  for (std::size_t k = 0; k < 8; ++k) {
    bytes[8 + k] = static_cast<char>(static_cast<uint64_t>(row.key) >> (8 * (7 - k)));
  }
  return bytes;
}

test_row row_of(const unsigned char* bytes) {
  test_row row{};
  std::memcpy(&row.zone_place, bytes, 4);
  std::memcpy(&row.place, bytes + 4, 4);
  row.key = key_of(bytes, 8);
  return row;
}

struct counted_keys : row_key_counter {
  std::vector<int64_t> keys;
  void count(int64_t key) override { keys.push_back(key); }
};

struct merge_case {
  const char* name;
  std::vector<std::vector<int64_t>> zones;  // each zone's keys in order
  std::size_t chunk_rows;
  std::size_t read_bytes;  // the whole budget of the merge's buffers
  std::size_t write_bytes;
  std::size_t min_read_bytes = 1;  // of each run's buffer
};

// Keys of few values, so that ties pass the bounds of ranges and samples.
std::vector<int64_t> many_keys(std::size_t count, uint32_t seed) {
  std::vector<int64_t> keys;
  for (std::size_t k = 0; k < count; ++k) {
    seed = seed * 1103515245 + 12345;
    keys.push_back(static_cast<int64_t>(seed >> 16) % 50 - 1);
  }
  return keys;
}

const merge_case merge_cases[] = {
    {"ties across zones and runs", {{5, 3, 5, 3, 5}, {3, 5, 3}, {5, 5, 5, 5}}, 2, 1024, 64},
    {"keys -1 first", {{7, -1, 0, -1}, {-1, 7, 0}}, 3, 1024, 1024},
    {"an empty zone between two", {{2, 1}, {}, {1, 2}}, 4, 1024, 1024},
    {"a chunk boundary inside a zone", {{9, 8, 7, 6, 5, 4, 3}}, 4, 1024, 32},
    {"many runs and tiny buffers",
     {{4, 4, 1, 0, 9, 4, 2, 2, 7, 4}, {4, 0, 4, 1, 2, 9, 4, 4}, {9, 9, 0}},
     1,
     16,
     16},
    // 21 runs where the buffers hold 3: merged 3 by 3 twice first.
    {"more runs than the buffers hold",
     {{4, 4, 1, 0, 9, 4, 2, 2, 7, 4}, {4, 0, 4, 1, 2, 9, 4, 4}, {9, 9, 0}},
     1,
     48,
     16,
     16},
    {"no rows at all", {{}, {}}, 4, 1024, 1024},
    {"runs of many samples",
     {many_keys(3000, 1), many_keys(1700, 2), many_keys(900, 3)},
     1100,
     4096,
     512},
};

TEST(SortedRuns, MergedRowsAreTheStableSortOfTheListedRows) {
  for (const merge_case& c : merge_cases) {
    for (std::size_t ranges : {1, 3}) {
      SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(ranges) + " ranges");
      test_system system;
      std::vector<test_row> listed;
      {
        run_file scratch(system);
        ASSERT_FALSE(scratch.make(no_file, "cat.fits"));
        // Written zone after zone backwards, as converters may end them.
        for (std::size_t z = c.zones.size(); z-- > 0;) {
          run_writer writer(scratch, test_key, static_cast<uint32_t>(z), c.chunk_rows * 16);
          for (std::size_t k = 0; k < c.zones[z].size(); ++k) {
            std::string bytes =
                bytes_of({static_cast<uint32_t>(z), static_cast<uint32_t>(k), c.zones[z][k]});
            // Given in pieces that split rows.
            ASSERT_FALSE(writer.add(bytes.data(), 5));
            ASSERT_FALSE(writer.add(bytes.data() + 5, 11));
          }
          ASSERT_FALSE(writer.finish());
          scratch.add(writer.runs());
        }
        for (std::size_t z = 0; z < c.zones.size(); ++z) {
          for (std::size_t k = 0; k < c.zones[z].size(); ++k) {
            listed.push_back({static_cast<uint32_t>(z), static_cast<uint32_t>(k), c.zones[z][k]});
          }
        }
        system.add_file("cat.fits", "header..");
        opened_file table = system.open_for_reading("cat.fits");
        std::vector<counted_keys> counted(ranges);
        std::vector<row_key_counter*> counters(ranges);
        for (std::size_t r = 0; r < ranges; ++r) counters[r] = &counted[r];
        ASSERT_FALSE(merge_runs_in_ranges(system, scratch, scratch.runs_in_order(), test_key,
                                          table.value.handle, 8, counters,
                                          {.read_budget = c.read_bytes,
                                           .min_read_bytes = c.min_read_bytes,
                                           .write_bytes = c.write_bytes}));
        // The ranges' keys, one after another, are the whole merge's.
        counted_keys counter;
        for (const counted_keys& range : counted) {
          counter.keys.insert(counter.keys.end(), range.keys.begin(), range.keys.end());
        }
        (void)system.close_file(table.value.handle);

        std::stable_sort(listed.begin(), listed.end(),
                         [](const test_row& a, const test_row& b) { return a.key < b.key; });
        std::string merged = system.contents("cat.fits");
        ASSERT_EQ(merged.size(), 8 + listed.size() * 16);
        EXPECT_EQ(merged.substr(0, 8), "header..");
        std::vector<test_row> rows;
        for (std::size_t at = 8; at < merged.size(); at += 16) {
          rows.push_back(row_of(reinterpret_cast<const unsigned char*>(merged.data() + at)));
        }
        EXPECT_EQ(rows, listed);
        ASSERT_EQ(counter.keys.size(), listed.size());
        for (std::size_t k = 0; k < listed.size(); ++k) EXPECT_EQ(counter.keys[k], listed[k].key);
      }
      EXPECT_EQ(system.open_files(), 0);
    }
  }
}

TEST(SortedRuns, ScratchFileHasNoNameAndGoesWhenClosed) {
  test_system system;
  {
    run_file scratch(system);
    ASSERT_FALSE(scratch.make(no_file, "out/cat.fits"));
    EXPECT_NE(scratch.file(), no_file);
    EXPECT_TRUE(system.files.empty()) << "the scratch file has a name";
  }
  EXPECT_EQ(system.open_files(), 0);
}

TEST(SortedRuns, FailuresOfTheScratchFileAreTheSystems) {
  test_system system;
  system.failures[{"create unnamed beside out/cat.fits", 1}] = error_disk_full;
  run_file refused(system);
  EXPECT_EQ(refused.make(no_file, "out/cat.fits").kind, error_kind::disk_full);

  run_file scratch(system);
  ASSERT_FALSE(scratch.make(no_file, "out/cat.fits"));
  system.failures[{"write file at unnamed beside out/cat.fits", 1}] = error_disk_full;
  run_writer writer(scratch, test_key, 0, 16);
  std::string row = bytes_of({0, 0, 1});
  EXPECT_EQ(writer.add(row.data(), row.size()).kind, error_kind::disk_full);
}

// Asked to, the merge flushes its rows as it goes, every part once and in
// order, up to the last row; a part that fails to flush fails the merge.
TEST(SortedRuns, MergedRowsAreFlushedAsTheyGoWhenAsked) {
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "a part's flush failing" : "every part flushed");
    test_system system;
    run_file scratch(system);
    ASSERT_FALSE(scratch.make(no_file, "cat.fits"));
    run_writer writer(scratch, test_key, 0, 5 * 16);
    for (uint32_t k = 0; k < 23; ++k) {
      std::string bytes = bytes_of({0, k, static_cast<int64_t>(k % 7)});
      ASSERT_FALSE(writer.add(bytes.data(), bytes.size()));
    }
    ASSERT_FALSE(writer.finish());
    scratch.add(writer.runs());
    system.add_file("cat.fits", "header..");
    opened_file table = system.open_for_reading("cat.fits");
    if (failing) system.failures[{"flush part cat.fits", 2}] = error_disk_full;
    counted_keys counter;
    row_key_counter* counters[] = {&counter};
    system_error merged = merge_runs_in_ranges(
        system, scratch, scratch.runs_in_order(), test_key, table.value.handle, 8, counters,
        {.read_budget = 1024, .min_read_bytes = 1, .write_bytes = 48, .flush_every = 96});
    (void)system.close_file(table.value.handle);
    if (failing) {
      EXPECT_EQ(merged.kind, error_kind::disk_full);
      continue;
    }
    ASSERT_FALSE(merged);
    // 23 rows of 16 bytes after the 8 of the header: flushed 96 at a time,
    // then the rest.
    const std::vector<std::pair<uint64_t, uint64_t>> parts = {
        {8, 96}, {104, 96}, {200, 96}, {296, 80}};
    EXPECT_EQ(system.flushed_parts, parts);
  }
}

TEST(SortedRuns, PartRowAtTheEndFails) {
  test_system system;
  run_file scratch(system);
  ASSERT_FALSE(scratch.make(no_file, "cat.fits"));
  run_writer writer(scratch, test_key, 0, 64);
  ASSERT_FALSE(writer.add("0123456789abcdefXYZ", 19));
  EXPECT_TRUE(writer.finish());
}

}  // namespace
