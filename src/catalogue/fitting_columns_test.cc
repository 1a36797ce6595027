#include "catalogue/fitting_columns.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue_line.h"
#include "catalogue/columns.h"
#include "catalogue/line_references.h"
#include "catalogue/star_record_testing.h"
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

// The printed values of column c that fit it: from the field's lowest or
// the lowest of the column's width to the field's highest or the highest
// of its width.
struct fitting_range {
  int64_t lowest;
  int64_t highest;
};

fitting_range fitting_range_of(const column& c) {
  int64_t power = 1;
  for (int k = 1; k < c.width; ++k) power *= 10;
  return {std::max<int64_t>(c.lowest, 1 - power), std::min<int64_t>(c.highest, 10 * power - 1)};
}

// A value of each digit count, with each sign, that fits: 0, 9, 10, 99,
// 100, ... up to the limits.
std::vector<int32_t> fitting_values(fitting_range range) {
  std::vector<int32_t> values = {0};
  for (int64_t power = 10; power / 10 <= range.highest; power *= 10) {
    for (int64_t v : {power / 10, power - 1, -(power / 10), -(power - 1)}) {
      if (v >= range.lowest && v <= range.highest) values.push_back(static_cast<int32_t>(v));
    }
  }
  values.push_back(static_cast<int32_t>(range.lowest));
  values.push_back(static_cast<int32_t>(range.highest));
  return values;
}

star_record with_printed(star_record r, const column& c, int32_t printed) {
  int32_t stored = c.kind == field_kind::offset_byte ? printed - offset_byte_base : printed;
  set_stored_value(r, static_cast<std::size_t>(c.field - 1), stored);
  return r;
}

// Each column at every digit count, beside neighbours at their widest
// fitting values and beside zeros: a word put one place off, a lost blank
// or a sign in the wrong word shows.
TEST_P(FittingColumns, MatchPrintfAtEveryDigitCountInEveryColumn) {
  for (const star_record& around : {star_record{}, widest_fitting_record()}) {
    for (const column& c : columns) {
      for (int32_t v : fitting_values(fitting_range_of(c))) {
        star_record r = with_printed(around, c, v);
        ASSERT_TRUE(every_value_fits(r)) << "column " << c.field << ": " << v;
        ASSERT_EQ(line_written(GetParam(), r), printf_line(r)) << "column " << c.field << ": " << v;
      }
    }
  }
}

// Every column at once with a random sign and digit count.
TEST_P(FittingColumns, MatchPrintfForValuesOfRandomLengths) {
  random_source random{20261223};
  auto any_length = [&random](fitting_range range) {
    int64_t limit = 1;
    for (int64_t digits = random.between(1, 10); digits > 0; --digits) limit *= 10;
    int64_t low = range.lowest > -limit ? range.lowest : -limit + 1;
    int64_t high = range.highest < limit ? range.highest : limit - 1;
    return static_cast<int32_t>(random.between(low, high));
  };
  for (int n = 0; n < 20000; ++n) {
    star_record r{};
    for (const column& c : columns) r = with_printed(r, c, any_length(fitting_range_of(c)));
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
