// On POSIX: SIGINT and SIGTERM remove the held files, then end the program
// as the signal would have, so that its parent sees the signal. The
// handler only reads flags and names set before them, and calls unlink,
// which a signal handler may.
#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

struct held_file {
  std::atomic<bool> held{false};
  char name[4096] = {};
};

held_file held_files[interrupt_slots];

extern "C" void remove_held_files(int signal_number) {
  for (held_file& file : held_files) {
    if (file.held.load(std::memory_order_acquire)) (void)unlink(file.name);
  }
  (void)signal(signal_number, SIG_DFL);
  (void)raise(signal_number);
}

}  // namespace

void remove_held_files_when_interrupted() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = remove_held_files;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
    (void)sigaction(signal_number, &action, nullptr);
}

void hold_for_removal(int slot, const std::string& name) {
  held_file& file = held_files[slot];
  std::size_t length = name.size() < sizeof file.name - 1 ? name.size() : sizeof file.name - 1;
  std::memcpy(file.name, name.data(), length);
  file.name[length] = '\0';
  file.held.store(true, std::memory_order_release);
}

void release_slot(int slot) { held_files[slot].held.store(false, std::memory_order_release); }
