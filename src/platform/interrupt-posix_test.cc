// The handshake between a slot change and the interrupt handler, with the
// interrupt coming at each moment that matters. An interrupt is for the
// whole process and for good, so each case runs in a child process of its
// own; the handler runs on a thread there, with a remove that only
// records.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/interrupt.h"

namespace {

enum class moment {
  before_the_change,
  between_the_changes_steps,
  after_the_change_looked,  // before it holds its file
  between_the_handlers_steps,
};

constexpr int slot_number = 7;
const char* const held_name = "out/001.zoneconv-0123456789abcdef";

moment interrupt_moment;
std::atomic<bool> interrupt_marked{false};
std::atomic<bool> handler_ended{false};
std::vector<std::string> removed;  // by the handler's thread alone
std::thread handler;

void record_removal(file_id /*directory*/, const char* name, const char* /*component*/) {
  removed.emplace_back(name);
}

void start_handler() {
  handler = std::thread([] {
    remove_held_files(record_removal);
    handler_ended = true;
  });
}

// Gives the handler time to end, which it may only do when no change is
// under way.
void let_handler_end() {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (!handler_ended && std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

// Whether the change saw the interrupt; the file it holds when not.
bool change_slot() {
  slot_change change(slot_number);
  if (interrupt_moment == moment::after_the_change_looked) {
    start_handler();
    let_handler_end();
  }
  if (!change.interrupted()) change.hold(held_file_kind::temporary, no_file, held_name);
  return change.interrupted();
}

std::atomic<bool> change_interrupted{false};

void interrupt_between_steps(handshake_side side) {
  if (side == handshake_side::handler) {
    interrupt_marked = true;
    if (interrupt_moment == moment::between_the_handlers_steps) {
      std::thread([] { change_interrupted = change_slot(); }).join();
    }
  } else if (interrupt_moment == moment::between_the_changes_steps) {
    start_handler();
    while (!interrupt_marked && !handler_ended) std::this_thread::yield();
    let_handler_end();
  }
}

// What became of the change's file, as the child's exit status.
enum outcome { made_nothing, removed_by_the_handler, held_after_the_handler_ended };
const char* const outcome_names[] = {"made nothing", "removed by the handler",
                                     "held after the handler ended"};

[[noreturn]] void run_case(moment when) {
  alarm(5);  // a handshake that waits for ever ends the child
  interrupt_moment = when;
  between_handshake_steps = interrupt_between_steps;
  if (when == moment::before_the_change) {
    start_handler();
    handler.join();
  }
  if (when == moment::between_the_handlers_steps) {
    start_handler();
  } else {
    change_interrupted = change_slot();
  }
  if (handler.joinable()) handler.join();
  if (change_interrupted) _exit(made_nothing);
  bool gone = false;
  for (const std::string& name : removed) gone = gone || name == held_name;
  _exit(gone ? removed_by_the_handler : held_after_the_handler_ended);
}

struct handshake_case {
  const char* name;
  moment when;
  outcome expected;
};

TEST(Interrupt, NoFileIsHeldAfterTheHandlerWhenEverTheInterruptComes) {
  const handshake_case cases[] = {
      {"before the change", moment::before_the_change, made_nothing},
      {"between the change's marking and its look", moment::between_the_changes_steps,
       made_nothing},
      {"after the change looked, before it holds its file", moment::after_the_change_looked,
       removed_by_the_handler},
      {"between the handler's marking and its look", moment::between_the_handlers_steps,
       made_nothing},
  };
  for (const handshake_case& c : cases) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) run_case(c.when);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (!WIFEXITED(status)) {
      ADD_FAILURE() << c.name << ": ended by signal " << WTERMSIG(status);
      continue;
    }
    int became = WEXITSTATUS(status);
    ASSERT_LE(became, held_after_the_handler_ended) << c.name;
    EXPECT_STREQ(outcome_names[became], outcome_names[c.expected]) << c.name;
  }
}

// A program that is not sound may never end a change under way (its
// thread may wait for a lock the failed thread holds): the handler goes on
// after a moment, and removes what is held.
TEST(Interrupt, AHandlerForAProgramNotSoundWaitsForAChangeThatNeverEndsOnlyAMoment) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);  // a handler that waits for ever ends the child
    std::atomic<bool> held{false};
    std::thread([&held] {
      slot_change change(slot_number);
      change.hold(held_file_kind::placeholder, no_file, held_name);
      held = true;
      for (;;) pause();
    }).detach();
    while (!held) std::this_thread::yield();
    remove_held_files(record_removal, false);
    _exit(removed.size() == 1 && removed.front() == held_name ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the held file was not removed";
}

}  // namespace
