// The progress display of a batch conversion: one line on standard error,
// drawn anew at most ten times a second, and only when standard error is
// a terminal and the display is wanted. It stays on the screen until the
// run ends: blanked only for a line about to be written to its terminal,
// and drawn again at once after it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/system.h"

// What the converters have done so far, for the progress display; tick,
// when set, is called after every block read.
struct conversion_progress {
  std::atomic<uint64_t> bytes_read{0};
  std::atomic<uint64_t> stars{0};
  std::function<void()> tick;
};

struct progress_counts {
  std::size_t zones_done = 0;
  std::size_t zones = 0;
  uint64_t stars = 0;
  uint64_t bytes_read = 0;
  uint64_t bytes = 0;  // of all the zone files found at the start
};

// "12/300 zones, 2546789 stars, 612345 stars/s, 0:41 left", the time left
// from the bytes still to read at the rate so far.
std::string progress_line(const progress_counts& counts, double seconds);

class progress_display {
 public:
  progress_display(system_interface& system, bool shown);

  // Draws the line unless it is on the screen and was drawn less than a
  // tenth of a second ago.
  void update(const progress_counts& counts);
  // Blanks the line before text on the stream, when the stream goes to
  // the terminal the line is on: standard error always, standard output
  // when it is a terminal too (taken to be the same one).
  void make_way_for(standard_stream stream);
  // Blanks the line, at the end.
  void erase();

 private:
  using clock = std::chrono::steady_clock;

  system_interface& system_;
  bool shown_;
  bool output_on_terminal_;
  clock::time_point start_ = clock::now();
  clock::time_point drawn_{};
  std::size_t length_ = 0;  // of the line on the screen
};
