// On POSIX: SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the held files,
// then end the program as the signal would have, so that its parent sees
// the signal. The handler runs with all four held back, so a second one
// waits for the first to end the program; and a thread in a slot change
// holds them back too, so the handler never waits for a change on its own
// thread.
#include "platform/interrupt.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : interrupts) sigaddset(&set, signal_number);
  return set;
}

// The signals this thread let come before its slot change.
thread_local sigset_t mask_before_change;

extern "C" void remove_held_files_and_end(int signal_number) {
  remove_held_files([](file_id directory, const char* name, const char* component) {
    if (directory == no_file) {
      (void)unlink(name);
    } else {
      (void)unlinkat(static_cast<int>(directory), component, 0);
    }
  });
  (void)signal(signal_number, SIG_DFL);
  (void)raise(signal_number);  // comes when the handler returns
}

}  // namespace

void remove_held_files_when_interrupted() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = remove_held_files_and_end;
  action.sa_mask = interrupt_set();
  for (int signal_number : interrupts) (void)sigaction(signal_number, &action, nullptr);
}

void hold_interrupts_on_this_thread() {
  sigset_t set = interrupt_set();
  (void)pthread_sigmask(SIG_BLOCK, &set, &mask_before_change);
}

void let_interrupts_come_on_this_thread() {
  (void)pthread_sigmask(SIG_SETMASK, &mask_before_change, nullptr);
}

void wait_a_moment() {
  struct timespec moment = {0, 100000};
  (void)nanosleep(&moment, nullptr);
}
