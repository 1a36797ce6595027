#include <sched.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/processors.h"

namespace {

// The processors this thread may run on now.
std::vector<int> allowed_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) allowed.push_back(cpu);
  }
  return allowed;
}

// Narrowed to the first `count` allowed processors, on a thread of its own
// so that the test's own mask stays as it was.
int available_when_narrowed_to(std::size_t count) {
  std::vector<int> allowed = allowed_processors();
  int available = 0;
  std::thread([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &set);
    EXPECT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    available = processors_available();
  }).join();
  return available;
}

TEST(Processors, AreThoseTheAffinityMaskAllows) {
  std::size_t allowed = allowed_processors().size();
  EXPECT_EQ(processors_available(), static_cast<int>(allowed));
  EXPECT_EQ(available_when_narrowed_to(1), 1);
  if (allowed < 3) GTEST_SKIP() << "fewer than three processors to narrow the mask to";
  EXPECT_EQ(available_when_narrowed_to(2), 2);
}

}  // namespace
