#include "catalogue/fits_name_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Printable ASCII stays as it is; every other byte, and the backslash that
// starts an escape, is escaped, so that no two names give one text.
TEST(FitsNameText, EscapesWhatFitsTextCannotHold) {
  struct {
    std::string name;
    const char* text;
  } cases[] = {
      {"zones/z007", "zones/z007"},
      {" !~'\"", " !~'\""},                    // the ends of the printable range
      {"z\xC3\xB6/z001", "z\\xC3\\xB6/z001"},  // UTF-8 ö
      {"a\nb\r\tc", "a\\x0Ab\\x0D\\x09c"},
      {"bad\xFF\xFE", "bad\\xFF\\xFE"},  // not UTF-8
      {"\x7F\x1F", "\\x7F\\x1F"},        // just outside the range
      {std::string("z\0z", 3), "z\\x00z"},
      {"D:\\qz\\z007", "D:\\\\qz\\\\z007"},
      {"\\x41", "\\\\x41"},  // a name that looks like an escape
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fits_name_text(c.name), c.text) << c.text;
}

}  // namespace
