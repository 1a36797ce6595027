// An owned file: closed once, by whichever owner holds it last; a close's
// failure given once; a failed open owning nothing.
#include "platform/owned_file.h"

#include <algorithm>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/test_system.h"
#include "platform/windows_error_codes.h"

namespace {

int closes_of(const test_system& system, const std::string& name) {
  return static_cast<int>(std::count(system.log.begin(), system.log.end(), "close " + name));
}

owned_file opened(test_system& system, const std::string& name) {
  system.add_file(name, "");
  return owned(system, system.open_for_reading(name));
}

// However its owner lets it go, the file is closed once, and only by the
// owner that holds it then.
TEST(OwnedFile, IsClosedOnceByWhicheverOwnerHoldsItLast) {
  struct ending {
    const char* name;
    void (*end)(test_system& system);
  };
  const ending endings[] = {
      {"goes out of scope", [](test_system& system) { owned_file file = opened(system, "a"); }},
      {"moved to another that goes",
       [](test_system& system) {
         owned_file first = opened(system, "a");
         owned_file second = std::move(first);
         // What the move leaves behind is what is looked at.
         // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
         EXPECT_FALSE(first.is_open());
         EXPECT_EQ(system.open_files(), 1);
       }},
      {"closed, then goes",
       [](test_system& system) {
         owned_file file = opened(system, "a");
         EXPECT_FALSE(file.close());
         EXPECT_FALSE(file.is_open());
         EXPECT_FALSE(file.close());  // nothing left to close
         EXPECT_EQ(system.open_files(), 0);
       }},
      {"given another file",
       [](test_system& system) {
         owned_file file = opened(system, "b");
         file = opened(system, "a");
         EXPECT_EQ(closes_of(system, "b"), 1);
         EXPECT_EQ(system.open_files(), 1);
       }},
  };
  for (const ending& e : endings) {
    test_system system;
    e.end(system);
    EXPECT_EQ(closes_of(system, "a"), 1) << e.name;
    EXPECT_EQ(system.open_files(), 0) << e.name;
  }
}

// Where a close's failure matters, close() gives it; the system closed
// the file all the same, so the owner asks no second close.
TEST(OwnedFile, CloseGivesTheSystemsFailureAndIsNotAskedAgain) {
  test_system system;
  system.failures = {{{"close a", 1}, error_disk_full}};
  {
    owned_file file = opened(system, "a");
    system_error closed = file.close();
    EXPECT_EQ(closed.kind, error_kind::disk_full);
  }
  EXPECT_EQ(closes_of(system, "a"), 1);
}

// A failed open owns nothing: no close follows it.
TEST(OwnedFile, FailedOpenOwnsNothing) {
  test_system system;
  {
    owned_file file = owned(system, system.open_for_reading("missing"));
    EXPECT_FALSE(file.is_open());
  }
  EXPECT_EQ(std::count_if(system.log.begin(), system.log.end(),
                          [](const std::string& call) { return call.starts_with("close"); }),
            0);
}

}  // namespace
