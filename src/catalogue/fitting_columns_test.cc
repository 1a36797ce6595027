#include "catalogue/fitting_columns.h"

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue_line.h"
#include "catalogue/line_references.h"
#include "synthetic_records.h"

namespace {

struct way_of_writing {
  const char* name;
  void (*put)(const star_record&, char*);
};

void PrintTo(const way_of_writing& way, std::ostream* out) { *out << way.name; }

// The line a way writes, after checking that it wrote nothing beyond the
// line's last column.
std::string line_written(const way_of_writing& way, const star_record& record) {
  catalogue_line line;
  std::memset(line.room, '#', sizeof line.room);
  way.put(record, line.text());
  std::string after(line.text() + catalogue_line_width, column_slack);
  EXPECT_EQ(after, std::string(column_slack, '#'));
  return {line.text(), catalogue_line_width};
}

class FittingColumns : public testing::TestWithParam<way_of_writing> {};

// A value of each digit count, with each sign, that fits a column of the
// given width: 0, 9, 10, 99, 100, ... up to the column's limits.
std::vector<int32_t> fitting_values(int64_t lowest, int64_t highest) {
  std::vector<int32_t> values = {0};
  for (int64_t power = 10; power / 10 <= highest; power *= 10) {
    for (int64_t v : {power / 10, power - 1, -(power / 10), -(power - 1)}) {
      if (v >= lowest && v <= highest) values.push_back(static_cast<int32_t>(v));
    }
  }
  values.push_back(static_cast<int32_t>(lowest));
  values.push_back(static_cast<int32_t>(highest));
  return values;
}

// Each wide column at every digit count, beside neighbours at their widest
// fitting values and beside zeros: a word put one place off, a lost blank
// or a sign in the wrong word shows.
TEST_P(FittingColumns, MatchPrintfAtEveryDigitCountInEveryColumn) {
  const star_record widest = widest_fitting_record();
  const struct {
    int32_t star_record::*field;
    int64_t lowest;
    int64_t highest;
  } wide32[] = {{&star_record::f1, -999999999, INT32_MAX},
                {&star_record::f2, INT32_MIN, INT32_MAX},
                {&star_record::f12, -9999999, 99999999},
                {&star_record::f13, -99999, 999999},
                {&star_record::f18, INT32_MIN, INT32_MAX}};
  for (const star_record& around : {star_record{}, widest}) {
    for (const auto& column : wide32) {
      for (int32_t v : fitting_values(column.lowest, column.highest)) {
        star_record r = around;
        r.*column.field = v;
        ASSERT_TRUE(every_value_fits(r)) << v;
        ASSERT_EQ(line_written(GetParam(), r), printf_line(r)) << v;
      }
    }
    for (int16_t star_record::*field : {&star_record::f3, &star_record::f10, &star_record::f11,
                                        &star_record::f19, &star_record::f20, &star_record::f21}) {
      int64_t lowest = field == &star_record::f3 ? -9999 : INT16_MIN;
      for (int32_t v : fitting_values(lowest, INT16_MAX)) {
        star_record r = around;
        r.*field = static_cast<int16_t>(v);
        ASSERT_EQ(line_written(GetParam(), r), printf_line(r)) << v;
      }
    }
  }
}

// Every column at once with a random sign and digit count.
TEST_P(FittingColumns, MatchPrintfForValuesOfRandomLengths) {
  random_source random{20261223};
  auto any_length = [&random](int64_t lowest, int64_t highest) {
    int64_t limit = 1;
    for (int64_t digits = random.between(1, 10); digits > 0; --digits) limit *= 10;
    int64_t low = lowest > -limit ? lowest : -limit + 1;
    int64_t high = highest < limit ? highest : limit - 1;
    return static_cast<int32_t>(random.between(low, high));
  };
  for (int n = 0; n < 20000; ++n) {
    unsigned char bytes[star_record_size];
    make_full_range_record(random, bytes);
    star_record r = decode_star_record(bytes);
    r.f1 = any_length(-999999999, INT32_MAX);
    r.f2 = any_length(INT32_MIN, INT32_MAX);
    r.f3 = static_cast<int16_t>(any_length(-9999, INT16_MAX));
    r.f12 = any_length(-9999999, 99999999);
    r.f13 = any_length(-99999, 999999);
    r.f18 = any_length(INT32_MIN, INT32_MAX);
    for (int8_t* byte : {&r.f6, &r.f8, &r.f9}) {
      if (*byte <= -100) *byte = static_cast<int8_t>(*byte + 100);
    }
    ASSERT_TRUE(every_value_fits(r)) << n;
    ASSERT_EQ(line_written(GetParam(), r), printf_line(r)) << n;
  }
}

const way_of_writing ways[] = {
    {"InWords", put_fitting_columns_in_words},
#if defined(__SSE2__)
    {"InVectors", put_fitting_columns_in_vectors},
#endif
};

INSTANTIATE_TEST_SUITE_P(Ways, FittingColumns, testing::ValuesIn(ways),
                         [](const testing::TestParamInfo<way_of_writing>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
