/*
 * Checks parse_zone_number with one table of texts and their values and one of texts it must
 * refuse. Each entry becomes a test of its own, named after its text.
 */
#include "dialogue/zone_number.h"

#include <gtest/gtest.h>

#include "test_case_names.h"

namespace {

struct valid_case {
  const char* text;
  int32_t value;
};

class ValidZoneNumber : public testing::TestWithParam<valid_case> {};

TEST_P(ValidZoneNumber, Reads) {
  std::optional<int32_t> value = parse_zone_number(GetParam().text);
  // Stops the test here, since reading an empty optional on the next line would be undefined.
  ASSERT_TRUE(value.has_value()) << GetParam().text;
  EXPECT_EQ(*value, GetParam().value) << GetParam().text;
}

// Hexadecimal fills all 32 bits, so $FFFFFFFF is -1 and $80000000 is INT32_MIN, while decimal
// stops at 2147483647. Leading zeros do not use up the eight hexadecimal digits.
INSTANTIATE_TEST_SUITE_P(
    Forms, ValidZoneNumber,
    testing::Values(valid_case{"7", 7}, valid_case{"0", 0}, valid_case{"+7", 7},
                    valid_case{"-5", -5}, valid_case{"-0", 0}, valid_case{"0007", 7},
                    valid_case{"2147483647", 2147483647}, valid_case{"-2147483648", INT32_MIN},
                    valid_case{"+0002147483647", 2147483647}, valid_case{"x10", 16},
                    valid_case{"X10", 16}, valid_case{"$10", 16}, valid_case{"0x10", 16},
                    valid_case{"0X10", 16}, valid_case{"$fF", 255}, valid_case{"$FFFFFFFF", -1},
                    valid_case{"$80000000", INT32_MIN}, valid_case{"$7FFFFFFF", 2147483647},
                    valid_case{"$000000000FFFFFFFF", -1}, valid_case{"0x0", 0},
                    valid_case{"00000000000000000000000000000000", 0}),
    [](const testing::TestParamInfo<valid_case>& info) { return case_name_of(info.param.text); });

class InvalidZoneNumber : public testing::TestWithParam<const char*> {};

TEST_P(InvalidZoneNumber, IsRefused) { EXPECT_FALSE(parse_zone_number(GetParam()).has_value()); }

// 2147483648 and -2147483649 are each one past the range, and $123456789 needs more than 32 bits.
// A sign goes with decimal only, so -$10 and 0x-1 fail, and a prefix needs a digit after it.
INSTANTIATE_TEST_SUITE_P(Forms, InvalidZoneNumber,
                         testing::Values("2147483648", "-2147483649", "99999999999", "12a", "+",
                                         "-", "-$10", "+0x10", "$", "x", "0x", "$123456789", "$G",
                                         "1,5", "1.0", "7-", "--7", "0x-1", "00x10", "abc"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // GoogleTest wants unique names of letters, digits and underscores, so
                           // texts such as x10 and X10 must give different ones.
                           return case_name_of(info.param);
                         });

}  // namespace
