// On Windows: Ctrl-C, Ctrl-Break and the closing of the console remove the
// held files, then leave the event to the system, which ends the program.
// The files are open with FILE_SHARE_DELETE, so that removing them takes
// effect as soon as the program's own handles are gone.
#include "platform/interrupt.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace {

struct held_file {
  std::atomic<bool> held{false};
  char name[MAX_PATH + 1] = {};
};

held_file held_files[interrupt_slots];

BOOL WINAPI remove_held_files(DWORD /*event*/) {
  for (held_file& file : held_files) {
    if (file.held.load(std::memory_order_acquire)) (void)DeleteFileA(file.name);
  }
  return FALSE;  // the system's own handling follows
}

}  // namespace

void remove_held_files_when_interrupted() { (void)SetConsoleCtrlHandler(remove_held_files, TRUE); }

void hold_for_removal(int slot, const std::string& name) {
  held_file& file = held_files[slot];
  std::size_t length = name.size() < sizeof file.name - 1 ? name.size() : sizeof file.name - 1;
  std::memcpy(file.name, name.data(), length);
  file.name[length] = '\0';
  file.held.store(true, std::memory_order_release);
}

void release_slot(int slot) { held_files[slot].held.store(false, std::memory_order_release); }
