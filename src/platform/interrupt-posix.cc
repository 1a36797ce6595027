// On POSIX: SIGINT, SIGTERM and SIGHUP remove the held files, then end the
// program as the signal would have, so that its parent sees the signal.
#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

extern "C" void remove_held_files_and_end(int signal_number) {
  remove_held_files([](const char* name) { (void)unlink(name); });
  (void)signal(signal_number, SIG_DFL);
  (void)raise(signal_number);
}

}  // namespace

void remove_held_files_when_interrupted() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = remove_held_files_and_end;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
    (void)sigaction(signal_number, &action, nullptr);
}
