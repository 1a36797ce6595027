// The names of the cases of a parameterised test, as INSTANTIATE_TEST_SUITE_P
// takes them: short words that stay the same from run to run, where
// GoogleTest would otherwise name each case by its number and ctest by the
// bytes of its parameter.
#pragma once

#include <string>
#include <string_view>

// Text spelt with what a test name may hold (letters, digits and '_'):
// "-$10" becomes "MinusDollar10", "cut to one record" "cut_to_one_record";
// other marks are left out.
inline std::string case_name_of(std::string_view text) {
  struct spelt {
    char mark;
    const char* word;
  };
  static constexpr spelt words[] = {{' ', "_"},      {'+', "Plus"},  {'-', "Minus"},
                                    {'$', "Dollar"}, {',', "Comma"}, {'.', "Dot"}};
  std::string name;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
      name += c;
      continue;
    }
    for (const spelt& w : words) {
      if (w.mark == c) name += w.word;
    }
  }
  return name.empty() ? "Empty" : name;
}

// A number as a test name may hold it: -5 becomes "Minus5".
inline std::string case_name_of(long long number) { return case_name_of(std::to_string(number)); }
