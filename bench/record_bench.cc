// Decode, correct and format per record, over a few thousand records of
// two kinds: catalogue-like values, each within its column (the lines of a
// real zone), and any bytes at all, whose wide values take the general way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "catalogue/catalogue_line.h"
#include "catalogue/correction.h"
#include "catalogue/star_record.h"
#include "synthetic_records.h"

namespace {

struct raw_record {
  unsigned char bytes[star_record_size];
};

constexpr int record_count = 4096;

std::vector<raw_record> catalogue_records() {
  random_source random{20261222};
  std::vector<raw_record> records(record_count);
  for (std::size_t i = 0; i < records.size(); ++i) {
    make_record(random, static_cast<int64_t>(i + 1), records[i].bytes);
  }
  return records;
}

std::vector<raw_record> random_records() {
  std::mt19937 random(20261222);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same records every run
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int32_t> declination(-324000000, 324000000);
  std::vector<raw_record> records(record_count);
  for (raw_record& r : records) {
    for (unsigned char& b : r.bytes) b = static_cast<unsigned char>(byte(random));
    // A real declination, so the angle is a real one.
    int32_t d = declination(random);
    std::memcpy(r.bytes + 4, &d, 4);
  }
  return records;
}

template <typename Work>
void over_records(benchmark::State& state, const std::vector<raw_record>& records, Work work) {
  std::size_t i = 0;
  for (auto _ : state) {
    work(records[i].bytes);
    if (++i == records.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void decode_correct_format(const unsigned char (&bytes)[star_record_size]) {
  star_record record = decode_star_record(bytes);
  correct_star_record(record);
  catalogue_line line = format_catalogue_line(record);
  benchmark::DoNotOptimize(line);
}

void correct_only(const unsigned char (&bytes)[star_record_size]) {
  star_record record = decode_star_record(bytes);
  correct_star_record(record);
  benchmark::DoNotOptimize(record);
}

void format_only(const unsigned char (&bytes)[star_record_size]) {
  catalogue_line line = format_catalogue_line(decode_star_record(bytes));
  benchmark::DoNotOptimize(line);
}

void BM_CatalogueRecord(benchmark::State& state) {
  over_records(state, catalogue_records(), decode_correct_format);
}
void BM_CatalogueCorrectOnly(benchmark::State& state) {
  over_records(state, catalogue_records(), correct_only);
}
void BM_CatalogueFormatOnly(benchmark::State& state) {
  over_records(state, catalogue_records(), format_only);
}
void BM_RandomBytesRecord(benchmark::State& state) {
  over_records(state, random_records(), decode_correct_format);
}
void BM_RandomBytesFormatOnly(benchmark::State& state) {
  over_records(state, random_records(), format_only);
}
// As in a conversion: each record's work sits among a read of 44 bytes,
// a write of 128 and a size request, which leave the processor's caches
// and predictors to the kernel's code. The system calls alone are timed
// too, to take away.
struct system_calls {
  int zone = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  char path[32] = "/tmp/record_bench-XXXXXX";
  int output = mkstemp(path);
  ~system_calls() {
    close(zone);
    close(output);
    unlink(path);
  }
  void make() const {
    unsigned char bytes[44];
    char block[128] = {};
    struct stat status;
    benchmark::DoNotOptimize(pread(zone, bytes, sizeof bytes, 0));
    benchmark::DoNotOptimize(pwrite(output, block, sizeof block, 0));
    benchmark::DoNotOptimize(fstat(zone, &status));
  }
};

void BM_CatalogueRecordAmongSystemCalls(benchmark::State& state) {
  const std::vector<raw_record> records = catalogue_records();
  system_calls calls;
  std::size_t i = 0;
  for (auto _ : state) {
    calls.make();
    decode_correct_format(records[i].bytes);
    if (++i == records.size()) i = 0;
  }
}
void BM_SystemCallsAlone(benchmark::State& state) {
  system_calls calls;
  for (auto _ : state) calls.make();
}
BENCHMARK(BM_CatalogueRecord);
BENCHMARK(BM_CatalogueRecordAmongSystemCalls);
BENCHMARK(BM_SystemCallsAlone);
BENCHMARK(BM_CatalogueCorrectOnly);
BENCHMARK(BM_CatalogueFormatOnly);
BENCHMARK(BM_RandomBytesRecord);
BENCHMARK(BM_RandomBytesFormatOnly);

}  // namespace

BENCHMARK_MAIN();
