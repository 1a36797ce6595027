// Decode, correct and format per record, over a few thousand varied records.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "catalogue/catalogue_line.h"
#include "catalogue/correction.h"
#include "catalogue/star_record.h"

namespace {

struct raw_record {
  unsigned char bytes[star_record_size];
};

std::vector<raw_record> varied_records(int count) {
  std::mt19937 random(20261222);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same records every run
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int32_t> declination(-324000000, 324000000);
  std::uniform_int_distribution<int32_t> right_ascension(0, 1296000000);
  std::vector<raw_record> records(static_cast<std::size_t>(count));
  for (raw_record& r : records) {
    for (unsigned char& b : r.bytes) b = static_cast<unsigned char>(byte(random));
    // Real declinations and right ascensions, so the angles are real ones.
    int32_t d = declination(random);
    int32_t a = right_ascension(random);
    std::memcpy(r.bytes + 4, &d, 4);
    std::memcpy(r.bytes + 20, &a, 4);
  }
  return records;
}

void BM_DecodeCorrectFormat(benchmark::State& state) {
  const std::vector<raw_record> records = varied_records(4096);
  std::size_t i = 0;
  for (auto _ : state) {
    star_record record = decode_star_record(records[i].bytes);
    correct_star_record(record);
    catalogue_line line = format_catalogue_line(record);
    benchmark::DoNotOptimize(line);
    i = (i + 1) % records.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeCorrectFormat);

// The two halves alone, to see where a record's time goes.
void BM_CorrectOnly(benchmark::State& state) {
  const std::vector<raw_record> records = varied_records(4096);
  std::size_t i = 0;
  for (auto _ : state) {
    star_record record = decode_star_record(records[i].bytes);
    correct_star_record(record);
    benchmark::DoNotOptimize(record);
    i = (i + 1) % records.size();
  }
}
BENCHMARK(BM_CorrectOnly);

void BM_FormatOnly(benchmark::State& state) {
  const std::vector<raw_record> records = varied_records(4096);
  std::size_t i = 0;
  for (auto _ : state) {
    catalogue_line line = format_catalogue_line(decode_star_record(records[i].bytes));
    benchmark::DoNotOptimize(line);
    i = (i + 1) % records.size();
  }
}
BENCHMARK(BM_FormatOnly);

}  // namespace

BENCHMARK_MAIN();
