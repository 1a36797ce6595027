// The closer: a file given is closed on a closer's thread while one has
// room, at once on the giver's thread otherwise, and every file given is
// closed by close_all and by stop.
#include "platform/file_closer.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/test_system.h"

namespace {

// A test system whose closes on other threads than the test's can be held
// back, and which tells on which thread each file was closed.
class closing_system : public test_system {
 public:
  system_error close_file(file_id id) override {
    {
      std::unique_lock<std::mutex> hold(lock_);
      std::string name = names_.at(id);
      ++entered_;
      let_go_.notify_all();
      let_go_.wait(hold, [this] { return !holding_back_ || std::this_thread::get_id() == test_; });
      closed_on_[name] = std::this_thread::get_id();
    }
    return test_system::close_file(id);
  }

  void hold_back(bool held) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      holding_back_ = held;
    }
    let_go_.notify_all();
  }
  // Returns once count closes have begun.
  void wait_for_closes(int count) {
    std::unique_lock<std::mutex> hold(lock_);
    let_go_.wait(hold, [&] { return entered_ >= count; });
  }
  std::map<std::string, std::thread::id> closed_on() {
    std::lock_guard<std::mutex> hold(lock_);
    return closed_on_;
  }

  file_id opened(const std::string& name) {
    add_file(name, "");
    file_id file = open_for_reading(name).value.handle;
    std::lock_guard<std::mutex> hold(lock_);
    names_[file] = name;
    return file;
  }

 private:
  const std::thread::id test_ = std::this_thread::get_id();
  std::mutex lock_;
  std::condition_variable let_go_;
  bool holding_back_ = false;
  int entered_ = 0;
  std::map<std::string, std::thread::id> closed_on_;
  std::map<file_id, std::string> names_;
};

TEST(FileCloser, ClosesOnItsOwnThreadsWhileTheyHaveRoomAndAtOnceBeyond) {
  closing_system system;
  file_closer closer(system);
  closer.start(1, 2);
  system.hold_back(true);
  // The first is taken by the closer and held back there; two more wait.
  closer.close(system.opened("a"));
  system.wait_for_closes(1);
  for (const char* name : {"b", "c"}) closer.close(system.opened(name));
  // With no room left, the fourth is closed by its giver.
  file_id last = system.opened("d");
  std::thread giver([&] { closer.close(last); });
  system.wait_for_closes(2);
  std::thread::id giver_id = giver.get_id();
  system.hold_back(false);
  giver.join();
  closer.close_all();
  EXPECT_EQ(system.open_files(), 0);

  std::map<std::string, std::thread::id> closed_on = system.closed_on();
  ASSERT_EQ(closed_on.size(), 4u);
  EXPECT_EQ(closed_on["d"], giver_id);
  for (const char* name : {"a", "b", "c"}) {
    EXPECT_NE(closed_on[name], giver_id) << name;
    EXPECT_NE(closed_on[name], std::this_thread::get_id()) << name;
  }
}

TEST(FileCloser, StopClosesEveryFileGivenAndWhatComesAfterAtOnce) {
  closing_system system;
  file_closer closer(system);
  closer.start(2, 4);
  system.hold_back(true);
  for (const char* name : {"a", "b", "c", "d"}) closer.close(system.opened(name));
  std::thread stopper([&] { closer.stop(); });
  system.hold_back(false);
  stopper.join();
  EXPECT_EQ(system.open_files(), 0);
  closer.close(system.opened("e"));
  EXPECT_EQ(system.closed_on()["e"], std::this_thread::get_id());
  EXPECT_EQ(system.open_files(), 0);
}

TEST(FileCloser, WithoutRoomOrThreadsClosesAtOnce) {
  for (auto [threads, capacity] : {std::pair{0, 4}, std::pair{2, 0}}) {
    closing_system system;
    file_closer closer(system);
    closer.start(threads, capacity);
    closer.close(system.opened("a"));
    EXPECT_EQ(system.open_files(), 0) << threads << " threads, room for " << capacity;
    EXPECT_EQ(system.closed_on()["a"], std::this_thread::get_id());
  }
}

}  // namespace
