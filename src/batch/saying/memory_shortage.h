// Memory running out ends a batch run, whatever it was doing and on
// whichever thread: the files the run made and has not put in place are
// removed, as an interrupt removes them (platform/interrupt.h); one line
// on standard error says what it was doing ("zoneconv: out of memory
// while converting in/z007; ..."); and the program ends at once with
// status 1. The converted files already in place stay, and every other
// zone's converted file, and a table, is left as it was. Nothing is
// allocated from there on: the line is made on the stack.
//
// An allocation that fails calls the handler that this installs (the
// system's new handler), so nothing unwinds through threads that are
// still running. Where the program does without what it cannot have (a
// converter not started), memory_may_run_short lets the allocation fail
// as usual instead.
#pragma once

#include <new>
#include <string>

#include "platform/system.h"

// For its lifetime, memory running out ends the run; then the handler
// before it is back. With the progress line shown, the run's last line
// goes below it.
class memory_shortage_ends_run {
 public:
  explicit memory_shortage_ends_run(system_interface& system, bool progress_shown = false);
  ~memory_shortage_ends_run();
  memory_shortage_ends_run(const memory_shortage_ends_run&) = delete;
  memory_shortage_ends_run& operator=(const memory_shortage_ends_run&) = delete;

 private:
  std::new_handler handler_before_;
  system_interface* system_before_;
  bool shown_before_;
};

// What this thread is doing meanwhile, for the line: "converting" and
// the zone file's name, say. Both outlive this.
class doing_meanwhile {
 public:
  explicit doing_meanwhile(const char* what, const std::string* name = nullptr);
  ~doing_meanwhile();
  doing_meanwhile(const doing_meanwhile&) = delete;
  doing_meanwhile& operator=(const doing_meanwhile&) = delete;

 private:
  const char* what_before_;
  const std::string* name_before_;
};

// Meanwhile, on this thread, an allocation that fails throws
// std::bad_alloc, for the caller to do without.
class memory_may_run_short {
 public:
  memory_may_run_short();
  ~memory_may_run_short();
  memory_may_run_short(const memory_may_run_short&) = delete;
  memory_may_run_short& operator=(const memory_may_run_short&) = delete;
};
