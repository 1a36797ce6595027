// Two corrections that come out right only in the numeric mode of the
// correction: field 12 = -5 at 60 degrees gives -2 (-3 at 53-bit precision
// rounding downward) and -10000 at 45 degrees gives -7071 (-7072).
#pragma once

#include <cstdint>

#include "catalogue/correction.h"

struct hard_corrections {
  int32_t sixty_degrees;
  int32_t forty_five_degrees;
};

// Computed in the mode the calling thread is in.
inline hard_corrections hard_corrections_in_this_thread() {
  auto corrected = [](int32_t declination, int32_t right_ascension) {
    star_record record{};
    record.f2 = declination;
    record.f12 = right_ascension;
    correct_star_record(record);
    return record.f12;
  };
  return {corrected(216000000, -5), corrected(162000000, -10000)};
}
