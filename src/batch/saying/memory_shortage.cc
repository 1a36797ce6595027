#include "batch/saying/memory_shortage.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "batch/saying/text_output.h"
#include "platform/interrupt.h"

namespace {

std::atomic<system_interface*> ending_system{nullptr};
std::atomic<bool> progress_shown{false};
thread_local const char* doing = nullptr;
thread_local const std::string* doing_name = nullptr;
thread_local int may_run_short = 0;
thread_local bool ending_here = false;
std::atomic<bool> ending{false};

// A line on the stack, cut short where it would not fit.
struct stack_line {
  char text[8192];
  std::size_t length = 0;

  void add(const char* bytes, std::size_t size) {
    std::size_t room = sizeof text - length;
    std::memcpy(text + length, bytes, size < room ? size : room);
    length += size < room ? size : room;
  }
  void add(std::string_view s) { add(s.data(), s.size()); }
};

[[noreturn]] void end_run() {
  // Memory short again while ending: the files are gone or going.
  if (ending_here) std::_Exit(1);
  ending_here = true;
  if (ending.exchange(true)) {
    // Another thread is ending the run, which ends this one too.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  // The other threads' zones stop as interrupted: none of that is said.
  stop_saying();
  remove_held_files_now();
  stack_line line;
  // The progress line stays as it was, with the last line below it.
  if (progress_shown.load()) line.add(text_line_end);
  line.add("zoneconv: out of memory");
  if (doing != nullptr) {
    line.add(" while ");
    line.add(doing);
    if (doing_name != nullptr) {
      line.add(" ");
      line.add(*doing_name);
    }
  }
  line.add("; run ended, its unfinished files removed");
  line.add(text_line_end);
  if (system_interface* system = ending_system.load()) {
    (void)system->write_file(system->standard_handle(standard_stream::error), line.text,
                             static_cast<int32_t>(line.length));
  }
  std::_Exit(1);
}

void memory_ran_out() {
  if (may_run_short > 0) throw std::bad_alloc();
  end_run();
}

}  // namespace

memory_shortage_ends_run::memory_shortage_ends_run(system_interface& system, bool shown)
    : handler_before_(std::set_new_handler(memory_ran_out)),
      system_before_(ending_system.exchange(&system)),
      shown_before_(progress_shown.exchange(shown)) {}

memory_shortage_ends_run::~memory_shortage_ends_run() {
  progress_shown.store(shown_before_);
  ending_system.store(system_before_);
  std::set_new_handler(handler_before_);
}

doing_meanwhile::doing_meanwhile(const char* what, const std::string* name)
    : what_before_(doing), name_before_(doing_name) {
  doing = what;
  doing_name = name;
}

doing_meanwhile::~doing_meanwhile() {
  doing = what_before_;
  doing_name = name_before_;
}

memory_may_run_short::memory_may_run_short() { ++may_run_short; }
memory_may_run_short::~memory_may_run_short() { --may_run_short; }
