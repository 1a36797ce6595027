/*
 * Checks the progress line's text against times worked out by hand, and the exact bytes that
 * drawing and erasing send to standard error.
 */
#include "batch/report/progress.h"

#include <gtest/gtest.h>

#include "platform/test_system.h"

namespace {

TEST(Progress, LineGivesZonesStarsRateAndTimeLeft) {
  EXPECT_EQ(progress_line({0, 300, 0, 0, 1000}, 0.0), "0/300 zones, 0 stars");
  // 250 bytes in 5 seconds are 50 a second, so the other 750 take 15 seconds.
  EXPECT_EQ(progress_line({12, 300, 2500000, 250, 1000}, 5.0),
            "12/300 zones, 2500000 stars, 500000 stars/s, 0:15 left");
  // 7990 bytes at 10 a second are 799 seconds, 13 minutes and 19.
  EXPECT_EQ(progress_line({1, 2, 10, 10, 8000}, 1.0),
            "1/2 zones, 10 stars, 10 stars/s, 13:19 left");
  // Every byte read: nothing is left to estimate.
  EXPECT_EQ(progress_line({2, 2, 10, 10, 10}, 2.0), "2/2 zones, 10 stars, 5 stars/s");
}

TEST(Progress, DrawnOnlyWhenShownAndErasedToTheLastLength) {
  test_system hidden;
  progress_display off(hidden, false);
  off.update({1, 2, 3, 4, 5});
  off.erase();
  EXPECT_EQ(hidden.error_output, "");

  test_system system;
  progress_display on(system, true);
  // With no bytes read the line has no rate, so its text does not depend on the clock.
  on.update({1, 2, 0, 0, 5});
  on.update({2, 2, 0, 0, 5});  // within a tenth of a second: not drawn
  EXPECT_EQ(system.error_output, "\r1/2 zones, 0 stars");
  on.erase();
  EXPECT_EQ(system.error_output, "\r1/2 zones, 0 stars\r" + std::string(18, ' ') + "\r");
}

}  // namespace
