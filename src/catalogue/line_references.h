// For tests of the catalogue line: the line printf gives, and a record
// whose every value is the widest that fits its column.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "catalogue/star_record.h"

// Each column "%*d" at its width, an offset byte 127 above its stored value.
inline std::string printf_line(const star_record& r) {
  const struct {
    int value;
    int width;
  } columns[] = {{r.f1, 10},       {r.f2, 11},       {r.f3, 5},        {r.f4 + 127, 4},
                 {r.f5 + 127, 4},  {r.f6, 3},        {r.f7 + 127, 3},  {r.f8, 3},
                 {r.f9, 3},        {r.f10, 6},       {r.f11, 6},       {r.f12, 8},
                 {r.f13, 6},       {r.f14 + 127, 4}, {r.f15 + 127, 4}, {r.f16 + 127, 4},
                 {r.f17 + 127, 4}, {r.f18, 11},      {r.f19, 6},       {r.f20, 6},
                 {r.f21, 6},       {r.f22 + 127, 4}, {r.f23 + 127, 4}};
  std::string line;
  for (const auto& c : columns) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "%*d", c.width, c.value);
    line += text;
  }
  return line;
}

inline star_record widest_fitting_record() {
  star_record widest{};
  widest.f1 = -999999999;
  widest.f2 = widest.f18 = INT32_MIN;
  widest.f3 = -9999;
  widest.f10 = widest.f11 = widest.f19 = widest.f20 = widest.f21 = INT16_MIN;
  widest.f12 = -9999999;
  widest.f13 = -99999;
  widest.f6 = widest.f8 = widest.f9 = -99;
  widest.f4 = widest.f5 = widest.f7 = widest.f14 = widest.f15 = widest.f16 = widest.f17 =
      widest.f22 = widest.f23 = -128;
  return widest;
}
