// The interrupt slots that hold the pieces of a catalogue table until the
// reporter has appended them: each zone takes one as it is taken (in the
// listed order, so that the zone the reporter waits for always has one)
// and gives it back once reported. A run into no table has none, and its
// zones take slot 0, the converter's own, without waiting.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

class piece_slots {
 public:
  // Slots 1 to count, none given out yet; 0 for a run into no table.
  void make(int count);
  // The next free slot, once there is one; 0 when there are none at all.
  int take();
  // A slot from take free again.
  void give_back(int slot);

 private:
  bool used_ = false;
  std::mutex lock_;
  std::condition_variable freed_;
  std::vector<int> free_;
};
