// For tests: a star record as a failed check shows it, field by field with
// the stored values, instead of as 44 bytes in memory.
#pragma once

#include <ostream>

#include "catalogue/star_record.h"

inline void PrintTo(const star_record& r, std::ostream* out) {
  const int fields[] = {r.f1,  r.f2,  r.f3,  r.f4,  r.f5,  r.f6,  r.f7,  r.f8,
                        r.f9,  r.f10, r.f11, r.f12, r.f13, r.f14, r.f15, r.f16,
                        r.f17, r.f18, r.f19, r.f20, r.f21, r.f22, r.f23};
  *out << "star_record{";
  for (int n = 1; n <= 23; ++n) *out << (n > 1 ? " " : "") << n << ":" << fields[n - 1];
  *out << "}";
}
