// The pieces' slots: a free list under a lock, waited on while empty.
#include "batch/run/piece_slots.h"

void piece_slots::make(int count) {
  used_ = count > 0;
  for (int slot = count; slot >= 1; --slot) free_.push_back(slot);
}

int piece_slots::take() {
  if (!used_) return 0;
  std::unique_lock<std::mutex> hold(lock_);
  freed_.wait(hold, [this] { return !free_.empty(); });
  int slot = free_.back();
  free_.pop_back();
  return slot;
}

void piece_slots::give_back(int slot) {
  if (!used_) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    free_.push_back(slot);
  }
  freed_.notify_one();
}
