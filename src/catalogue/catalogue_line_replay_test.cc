// The fuzz target's check, in the ordinary test run: every seed of the
// record corpus, and a few hundred thousand records of any bytes and of
// the correction's edges, each as it is (mostly the general way, with wide
// values) and cut to fit (the way of fitting lines), against printf.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "catalogue/line_references.h"
#include "catalogue/star_record.h"
#include "synthetic_records.h"

namespace {

void expect_right_both_ways(unsigned char (&bytes)[star_record_size], const std::string& what) {
  ASSERT_EQ(line_fault(bytes, false), "") << what;
  cut_to_fit(bytes);
  ASSERT_EQ(line_fault(bytes, true), "") << what << ", cut to fit";
}

TEST(CatalogueLineReplay, EverySeedOfTheRecordCorpus) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ZONECONV_RECORD_CORPUS)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (data.size() < star_record_size) continue;
    unsigned char bytes[star_record_size];
    std::memcpy(bytes, data.data(), sizeof bytes);
    expect_right_both_ways(bytes, entry.path().string());
    ++seeds;
  }
  EXPECT_GT(seeds, 0) << "no seed in " << ZONECONV_RECORD_CORPUS;
}

TEST(CatalogueLineReplay, AnyBytesAndTheCorrectionsEdges) {
  random_source random{20261223};
  for (int64_t number = 1; number <= 200000; ++number) {
    unsigned char bytes[star_record_size];
    make_full_range_record(random, bytes);
    expect_right_both_ways(bytes, "full-range record " + std::to_string(number));
  }
  for (int64_t number = 1; number <= 60000; ++number) {
    unsigned char bytes[star_record_size];
    make_edge_record(random, number, bytes);
    expect_right_both_ways(bytes, "edge record " + std::to_string(number));
  }
}

}  // namespace
