/*
 * Formats a snapshot of the run's counts as one line of text and keeps that line current on
 * standard error by starting each drawing with a carriage return. The drawing and the erasing
 * share length_, the width of the text on the screen: update pads a shorter line with blanks up to
 * it, and erase blanks that width and sets it to 0, which lets the next update draw at once.
 */
#include "batch/report/progress.h"

#include <cmath>

namespace {

// Rounded before it is split, so that 59.6 gives 1:00 and not 0:60. Minutes run on past an hour:
// 3600 gives 60:00.
std::string minutes_and_seconds(double seconds) {
  auto whole = static_cast<uint64_t>(std::llround(seconds));
  std::string text = std::to_string(whole / 60) + ":";
  if (whole % 60 < 10) text += "0";
  return text + std::to_string(whole % 60);
}

}  // namespace

std::string progress_line(const progress_counts& counts, double seconds) {
  std::string line = std::to_string(counts.zones_done) + "/" + std::to_string(counts.zones) +
                     " zones, " + std::to_string(counts.stars) + " stars";
  // Both are divisors below: the seconds directly, the bytes read through the rate.
  if (seconds <= 0 || counts.bytes_read == 0) return line;
  line +=
      ", " + std::to_string(std::llround(static_cast<double>(counts.stars) / seconds)) + " stars/s";
  // The counts are unsigned: with more bytes read than were found at the start, the difference
  // would wrap to a huge time.
  if (counts.bytes > counts.bytes_read) {
    double rate = static_cast<double>(counts.bytes_read) / seconds;
    line += ", " +
            minutes_and_seconds(static_cast<double>(counts.bytes - counts.bytes_read) / rate) +
            " left";
  }
  return line;
}

progress_display::progress_display(system_interface& system, bool shown)
    : system_(system),
      shown_(shown),
      output_on_terminal_(
          shown && system.facts_of(system.standard_handle(standard_stream::output)).terminal) {}

void progress_display::update(const progress_counts& counts) {
  clock::time_point now = clock::now();
  if (!shown_ || (length_ > 0 && now - drawn_ < std::chrono::milliseconds(100))) return;
  drawn_ = now;
  std::string line(1, '\r');
  line += progress_line(counts, std::chrono::duration<double>(now - start_).count());
  // Blanks over what is left of a longer line before.
  std::size_t length = line.size() - 1;
  if (length < length_) line.append(length_ - length, ' ');
  length_ = length;
  (void)system_.write_file(system_.standard_handle(standard_stream::error), line.data(),
                           static_cast<int32_t>(line.size()));
}

void progress_display::make_way_for(standard_stream stream) {
  if (stream == standard_stream::error || output_on_terminal_) erase();
}

void progress_display::erase() {
  if (!shown_ || length_ == 0) return;
  std::string blank(1, '\r');
  blank.append(length_, ' ');
  blank += '\r';
  (void)system_.write_file(system_.standard_handle(standard_stream::error), blank.data(),
                           static_cast<int32_t>(blank.size()));
  length_ = 0;
}
