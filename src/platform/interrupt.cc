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
#include <cstdint>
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

// The line an interrupt says, and the count in it: plain arrays, which
// no destructor takes from a handler that comes as the program ends.
struct interrupt_text {
  char text[512] = {};
  std::size_t length = 0;

  void set(const std::string& words) {
    length = std::min(words.size(), sizeof text);
    std::memcpy(text, words.data(), length);
  }
};
struct interrupt_words {
  bool set = false;
  interrupt_text before;
  bool counted = false;
  interrupt_text after;
};
interrupt_words words;
std::atomic<uint32_t> files_put_in_place{0};

held_name& held_of(int slot_number, held_file_kind kind) {
  return slots[slot_number].files[static_cast<int>(kind)];
}

}  // namespace

void (*between_handshake_steps)(handshake_side side) = nullptr;

void say_when_interrupted(const std::string& before, bool counted, const std::string& after) {
  words.before.set(before);
  words.counted = counted;
  words.after.set(after);
  words.set = true;
}

void count_put_in_place() { files_put_in_place.fetch_add(1); }

std::size_t interrupted_line(char* buffer, std::size_t size) {
  if (!words.set) return 0;
  std::size_t length = 0;
  auto put = [&](const char* text, std::size_t count) {
    count = std::min(count, size - length);
    std::memcpy(buffer + length, text, count);
    length += count;
  };
  put(words.before.text, words.before.length);
  if (words.counted) {
    char digits[16];
    std::size_t start = sizeof digits;
    uint32_t count = files_put_in_place.load();
    do {
      digits[--start] = static_cast<char>('0' + count % 10);
      count /= 10;
    } while (count > 0);
    put(digits + start, sizeof digits - start);
  }
  put(words.after.text, words.after.length);
  return length;
}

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
