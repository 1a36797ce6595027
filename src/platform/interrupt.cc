// The slots of the files to remove on an interrupt, shared by the POSIX
// and the Windows handlers. A handler only reads flags and names set
// before them, with no lock, as a signal handler may.
//
// A change marks its slot busy and then looks whether an interrupt has
// come; the handler marks the interrupt and then looks whether a slot is
// busy. In one total order of the four, at least one of them sees the
// other: either the change sees the interrupt and makes nothing, or the
// handler sees the change and waits for its end, when its file is held.
#include "platform/interrupt.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

struct held_name {
  std::atomic<bool> held{false};
  file_id directory = no_file;
  std::size_t component = 0;  // where the last component starts
  char name[4096] = {};
};

struct slot {
  std::atomic<bool> busy{false};
  held_name files[2];  // by held_file_kind
};

slot slots[interrupt_slots];
std::atomic<bool> interrupt_came{false};

held_name& held_of(int slot_number, held_file_kind kind) {
  return slots[slot_number].files[static_cast<int>(kind)];
}

}  // namespace

void (*between_handshake_steps)(handshake_side side) = nullptr;

slot_change::slot_change(int slot) : slot_(slot) {
  hold_interrupts_on_this_thread();
  slots[slot_].busy.store(true);
  if (between_handshake_steps != nullptr) between_handshake_steps(handshake_side::change);
  interrupted_ = interrupt_came.load();
}

slot_change::~slot_change() {
  slots[slot_].busy.store(false);
  let_interrupts_come_on_this_thread();
}

void slot_change::hold(held_file_kind kind, file_id directory, const std::string& name) const {
  held_name& file = held_of(slot_, kind);
  std::size_t length = std::min(name.size(), sizeof file.name - 1);
  std::memcpy(file.name, name.data(), length);
  file.name[length] = '\0';
  file.directory = directory;
  file.component = std::min(length, name.size() - last_path_component(name).size());
  file.held.store(true, std::memory_order_release);
}

void slot_change::release(held_file_kind kind) const {
  held_of(slot_, kind).held.store(false, std::memory_order_release);
}

void remove_held_files(void (*remove)(file_id directory, const char* name, const char* component),
                       bool sound) {
  interrupt_came.store(true);
  if (between_handshake_steps != nullptr) between_handshake_steps(handshake_side::handler);
  // About a second in all, when the program may not be sound.
  int moments_left = sound ? -1 : 10000;
  for (slot& s : slots) {
    while (s.busy.load() && moments_left != 0) {
      wait_a_moment();
      if (moments_left > 0) --moments_left;
    }
    for (held_name& file : s.files) {
      if (file.held.load(std::memory_order_acquire)) {
        remove(file.directory, file.name, file.name + file.component);
      }
    }
  }
}
