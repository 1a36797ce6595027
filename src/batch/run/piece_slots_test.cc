// The pieces' slots: taken in order, given back to the next zone.
#include "batch/run/piece_slots.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(PieceSlots, ARunIntoNoTableTakesTheConvertersSlotWithoutWaiting) {
  piece_slots none;
  none.make(0);
  EXPECT_EQ(none.take(), 0);
  none.give_back(0);
  EXPECT_EQ(none.take(), 0);
}

// The slots go in order, and one given back goes to the zone taking one,
// which may already be waiting. A slot lost would leave it waiting for
// ever: after half a minute it is left to wait, and the test fails.
TEST(PieceSlots, ASlotGivenBackGoesToTheNextZone) {
  auto slots = std::make_shared<piece_slots>();
  slots->make(2);
  EXPECT_EQ(slots->take(), 1);
  EXPECT_EQ(slots->take(), 2);
  auto taken = std::make_shared<std::promise<int>>();
  std::future<int> waiting = taken->get_future();
  std::thread next_zone([slots, taken] { taken->set_value(slots->take()); });
  slots->give_back(2);
  if (waiting.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    next_zone.detach();
    FAIL() << "the slot given back was never taken";
  }
  next_zone.join();
  EXPECT_EQ(waiting.get(), 2);
}

}  // namespace
