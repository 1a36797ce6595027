// No conversion allocates per record: converting a zone of many records
// through the real system takes exactly as many allocations as converting
// a zone of one, in the dialogue's conversion and in the batch
// conversion's. Every allocation of this test program is counted, so it
// runs as a program of its own.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "batch/run/block_conversion.h"
#include "catalogue/fits_table.h"
#include "catalogue/worked_example.h"
#include "dialogue/conversion.h"
#include "platform/real_system.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }

namespace {

struct zone_directory {
  std::string path;

  zone_directory() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; path.empty(); ++attempt) {
      std::filesystem::path candidate =
          base / ("zoneconv-allocation-" + std::to_string(std::random_device{}()) +
                  std::to_string(attempt));
      if (std::filesystem::create_directory(candidate)) path = candidate.string();
    }
  }
  ~zone_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// Allocations made while converting a zone of `records` records, by the
// dialogue's conversion or the batch conversion's with the settings.
long allocations_converting(int records, bool in_blocks, const converter_settings& settings) {
  zone_directory dir;
  std::FILE* zone = std::fopen((dir.path + "/z001").c_str(), "wb");
  std::string bytes = worked_example_zone(records);
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), zone), bytes.size());
  (void)std::fclose(zone);
  std::string zone_name = dir.path + "/z001";
  std::string converted_name = dir.path + "/qzc001";
  real_system system;
  conversion_blocks blocks;  // made once for every zone of a converter
  conversion_progress progress;
  long before = allocations.load();
  uint64_t stars = 0;
  if (in_blocks) {
    stars =
        convert_zone_in_blocks(system, {zone_name, converted_name, {}}, blocks, settings, progress)
            .stars;
  } else {
    stars = static_cast<uint64_t>(convert_zone(system, zone_name, converted_name));
  }
  long made = allocations.load() - before;
  EXPECT_EQ(stars, static_cast<uint64_t>(records));
  return made;
}

TEST(Conversion, AllocatesNothingPerRecord) {
  long before = allocations.load();
  ::operator delete(::operator new(16));
  ASSERT_EQ(allocations.load() - before, 1) << "the count misses allocations";
  // The sky columns computed and put for every record, in both formats
  // that have them.
  column_names sky = default_column_names();
  sky.ra_field = 1;
  sky.dec_field = 2;
  // A FITS file's header, written again with its row count, takes one
  // allocation fewer for 10000 rows than for 1: there no more than one's.
  struct conversion_case {
    const char* name;
    converter_settings settings;
    bool in_blocks;
    bool header_with_row_count = false;
    bool sorted = false;  // into a sky-order table's sorted runs, a file of them each time
  };
  const conversion_case cases[] = {
      {"dialogue", {}, false},
      {"batch", {}, true},
      {"batch, FITS", {.format = output_format::fits}, true, true},
      {"batch, FITS with sky columns", {.format = output_format::fits, .names = &sky}, true, true},
      {"batch, CSV with sky columns", {.format = output_format::csv, .names = &sky}, true},
      // A chunk's memory is taken when the zone begins: 10000 rows are one
      // sorted run, as one row is.
      {"batch, into a sky-order table",
       {.format = output_format::fits, .into_table = true, .names = &sky},
       true,
       false,
       true},
  };
  real_system scratch_system;
  zone_directory scratch_directory;
  for (const conversion_case& c : cases) {
    auto converting = [&](int records) {
      converter_settings settings = c.settings;
      run_file runs(scratch_system);
      if (c.sorted) {
        EXPECT_FALSE(runs.make(no_file, scratch_directory.path + "/cat.fits"));
        std::size_t row_size = fits_row_size_of(true, sky);
        settings.sorted_runs = &runs;
        settings.sort_key = {row_size, row_size - 8};
      }
      return allocations_converting(records, c.in_blocks, settings);
    };
    // A first conversion makes what is made once for the program.
    (void)converting(1);
    long for_one = converting(1);
    // 10000 records: three reads of blocks, three writes.
    long for_many = converting(10000);
    if (c.header_with_row_count) {
      EXPECT_LE(for_many, for_one) << c.name;
      EXPECT_GE(for_many, for_one - 1) << c.name;
    } else {
      EXPECT_EQ(for_many, for_one) << c.name;
    }
  }
}

}  // namespace
