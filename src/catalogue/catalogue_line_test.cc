/*
 * Checks format_catalogue_line in both its ways: columns at fixed places when every value fits,
 * and column by column when one is wider. Literal lines pin the worked example, the all-zero
 * record and chosen wide values, the last mostly spliced from zero_line at column ends. Two sweeps
 * then compare the formatter with printf_line, one over the edges of every column's range and one
 * over generated records.
 */
#include "catalogue/catalogue_line.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/columns.h"
#include "catalogue/correction.h"
#include "catalogue/line_references.h"
#include "catalogue/star_record_testing.h"
#include "catalogue/worked_example.h"
#include "synthetic_records.h"
#include "test_case_names.h"

namespace {

// The columns of an all-zero record, one literal per column.
// clang-format off
const std::string zero_line =
    "         0" "          0" "    0" " 127" " 127" "  0" "127" "  0" "  0"
    "     0" "     0" "       0" "     0" " 127" " 127" " 127" " 127"
    "          0" "     0" "     0" "     0" " 127" " 127";
// clang-format on

std::string line_of(const star_record& record) {
  // The view points into the temporary catalogue_line, so its characters are copied before the
  // statement ends.
  return std::string(format_catalogue_line(record).view());
}

TEST(CatalogueLine, WorkedExample) {
  star_record record = decode_star_record(worked_example_record);
  correct_star_record(record);
  EXPECT_EQ(line_of(record),
            "   1234567  162000000 1500 100 127 -5  0 12  0  -250    30    7071    42 128  -1 254"
            "  27   -7654321     0    -1 32767 177  77");
  EXPECT_EQ(line_of(record), worked_example_line);
}

// Column 7 is three wide and its zero byte prints as 127, which leaves no blank after column 6: "
// 0" and "127" read as 0127. The line is also compared with zero_line, because the wide cases
// below cut their expected texts out of that constant.
TEST(CatalogueLine, AllZeroRecordRunsColumnsSixAndSevenTogether) {
  std::string line = line_of(star_record{});
  EXPECT_EQ(line,
            "         0          0    0 127 127  0127  0  0     0     0       0     0 127 127 127"
            " 127          0     0     0     0 127 127");
  EXPECT_EQ(line, zero_line);
  EXPECT_EQ(line.size(), catalogue_line_width);
}

struct offset_case {
  int8_t stored;
  const char* printed;  // in the 4-wide column 4
};

class OffsetByte : public testing::TestWithParam<offset_case> {};

TEST_P(OffsetByte, PrintsStoredValuePlus127) {
  star_record record{};
  record.f4 = GetParam().stored;
  // Columns 1 to 3 take 10, 11 and 5 characters, so column 4 begins at 26.
  EXPECT_EQ(line_of(record).substr(26, 4), GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(Bytes, OffsetByte,
                         testing::Values(offset_case{0x00, " 127"}, offset_case{0x7F, " 254"},
                                         offset_case{-128, "  -1"}, offset_case{-127, "   0"},
                                         offset_case{-1, " 126"}),
                         [](const testing::TestParamInfo<offset_case>& info) {
                           return "Stored" + case_name_of(info.param.stored);
                         });

struct overflow_case {
  const char* name;
  star_record record;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and names the case in a failure, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const overflow_case& c, std::ostream* out) { *out << c.name; }

// Takes a plain function pointer, so the lambdas given to it cannot capture anything.
star_record zero_with(void (*set)(star_record&)) {
  star_record record{};
  set(record);
  return record;
}

class WideValue : public testing::TestWithParam<overflow_case> {};

TEST_P(WideValue, IsTakenWholeAndPushesLaterColumnsRight) {
  const overflow_case& c = GetParam();
  std::string line = line_of(c.record);
  EXPECT_EQ(line, c.expected);
  EXPECT_EQ(line.size(), c.expected.size());
}

// Each substr cuts zero_line where a column ends: column 1 at 10, column 2 at 21, column 3 at 26,
// column 7 at 40, column 8 at 43, column 10 at 52, column 11 at 58 and column 12 at 66. A change
// of any width in columns.h up to there moves these places.
INSTANTIATE_TEST_SUITE_P(
    Columns, WideValue,
    testing::Values(
        overflow_case{"SignedByteMinus128", zero_with([](star_record& r) { r.f8 = -128; }),
                      zero_line.substr(0, 40) + "-128" + zero_line.substr(43)},
        overflow_case{"Field3Minus32768", zero_with([](star_record& r) {
                        r.f2 = 162000000;
                        // Six characters in a column of five: every later column moves right by
                        // one.
                        r.f3 = -32768;
                      }),
                      "         0  162000000-32768" + zero_line.substr(26)},
        overflow_case{"Column9FilledThenMinus32768", zero_with([](star_record& r) {
                        r.f9 = 12;
                        // -32768 has exactly the six characters of column 10, so nothing moves
                        // here; the text only touches the 12 before it.
                        r.f10 = -32768;
                      }),
                      zero_line.substr(0, 43) + " 12-32768" + zero_line.substr(52)},
        overflow_case{"Field1Minus2147483648", zero_with([](star_record& r) { r.f1 = INT32_MIN; }),
                      "-2147483648" + zero_line.substr(10)},
        overflow_case{"CorrectedValueOfTenDigits", zero_with([](star_record& r) {
                        r.f2 = 162000000;
                        // With field 2 at 162000000 mas, which is 45 degrees, the corrected value
                        // is expected as 1072625461: ten digits in a column of eight, so the rest
                        // moves by two.
                        r.f12 = 1516921475;
                        correct_star_record(r);
                      }),
                      "         0  162000000" + zero_line.substr(21, 37) + "1072625461" +
                          zero_line.substr(66)},
        overflow_case{
            "EveryColumnAtItsWidest", zero_with([](star_record& r) {
              r.f1 = r.f12 = r.f13 = INT32_MIN;
              r.f2 = r.f18 = INT32_MIN;
              r.f3 = r.f10 = r.f11 = r.f19 = r.f20 = r.f21 = INT16_MIN;
              r.f6 = r.f8 = r.f9 = INT8_MIN;
              // The offset bytes stored as -128 print as -1 and fit; the widening comes from
              // fields 1, 3, 6, 8, 9, 12 and 13, which add 1, 1, 1, 1, 1, 3 and 5 characters. The
              // line is thus 138 long, the most that catalogue_line has to hold.
              r.f4 = r.f5 = r.f7 = r.f14 = r.f15 = r.f16 = r.f17 = r.f22 = r.f23 = INT8_MIN;
            }),
            "-2147483648-2147483648-32768  -1  -1-128 -1-128-128-32768-32768"
            "-2147483648-2147483648  -1  -1  -1  -1-2147483648-32768-32768-32768  -1  -1"}),
    [](const testing::TestParamInfo<overflow_case>& info) { return info.param.name; });

// Values around every power of ten and at both ends of each type, in each
// column, beside zeros, beside neighbours at their widest fitting values,
// and beside neighbours at their widest of all (a line that takes the
// general way whatever the value): a column written in the wrong place,
// with a wrong blank or a wrong count of digits shows.
TEST(CatalogueLine, MatchesPrintfAtEveryDigitCountInEveryColumn) {
  std::vector<int64_t> values = {0,         INT32_MIN, INT32_MAX, INT16_MIN,
                                 INT16_MAX, INT8_MIN,  INT8_MAX,  INT8_MAX + offset_byte_base};
  // In 64 bits, as the step past 1000000000 that ends the loop would overflow an int32_t.
  for (int64_t power = 1; power <= 1000000000; power *= 10) {
    for (int64_t v : {power - 1, power, power + 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  for (const star_record& around : {star_record{}, widest_fitting_record(), widest_record()}) {
    for (const column& c : columns) {
      const auto i = static_cast<std::size_t>(c.field - 1);
      for (int64_t v : values) {
        // v is the value as printed, so an offset byte is stored 127 lower: 254 is stored as 127.
        int64_t stored = c.kind == field_kind::offset_byte ? v - offset_byte_base : v;
        // Leaves out what this field cannot hold, so the narrowing casts below lose nothing.
        if (v < c.lowest || v > c.highest) continue;
        star_record r = around;
        set_stored_value(r, i, static_cast<int32_t>(stored));
        // Makes sure the value reached its field, so that a difference in the next line lies in
        // the formatting and not in the record.
        ASSERT_EQ(printed_value(r, i), v);
        ASSERT_EQ(line_of(r), printf_line(r)) << "column " << c.field << ": " << v;
      }
    }
  }
}

TEST(CatalogueLine, MatchesPrintfForCatalogueLikeRecords) {
  random_source random{7};
  for (int64_t number = 1; number <= 20000; ++number) {
    unsigned char bytes[star_record_size];
    make_record(random, number, bytes);
    star_record r = decode_star_record(bytes);
    // Both formatters get the same corrected record, so this compares only how it is printed, not
    // the correction itself.
    correct_star_record(r);
    ASSERT_EQ(line_of(r), printf_line(r)) << number;
  }
}

}  // namespace
