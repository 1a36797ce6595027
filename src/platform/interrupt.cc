// The slots of the files to remove on an interrupt, shared by the POSIX
// and the Windows handlers. A handler only reads flags and names set
// before them, with no lock, as a signal handler may.
#include "platform/interrupt.h"

#include <atomic>
#include <cstring>

namespace {

struct held_file {
  std::atomic<bool> held{false};
  char name[4096] = {};
};

held_file held_files[interrupt_slots];

}  // namespace

void hold_for_removal(int slot, const std::string& name) {
  held_file& file = held_files[slot];
  std::size_t length = name.size() < sizeof file.name - 1 ? name.size() : sizeof file.name - 1;
  std::memcpy(file.name, name.data(), length);
  file.name[length] = '\0';
  file.held.store(true, std::memory_order_release);
}

void release_slot(int slot) { held_files[slot].held.store(false, std::memory_order_release); }

void remove_held_files(void (*remove)(const char* name)) {
  for (held_file& file : held_files) {
    if (file.held.load(std::memory_order_acquire)) remove(file.name);
  }
}
