// One converter of the batch: on the thread that runs it, it converts the
// zones it is handed, one after another, until none is left.
#pragma once

#include <functional>
#include <string>

#include "batch/block_conversion.h"
#include "platform/system.h"

// A zone to convert and, once done, what became of it.
struct zone_task {
  std::string zone_file_name;
  std::string converted_file_name;
  zone_result result;
  bool done = false;  // set by whoever waits for the result
};

// The converter's next zone, or nullptr when there is none.
using next_zone_task = std::function<zone_task*()>;
// Called on the converter's thread after each zone it converts.
using zone_task_done = std::function<void(zone_task&)>;

// Runs a converter on the calling thread, in its own blocks; slot is its
// slot for the removal of an unfinished file by an interrupt. It first
// establishes the numeric mode of the correction on that thread.
void run_converter(system_interface& system, const next_zone_task& next, const zone_task_done& done,
                   int slot, conversion_progress& progress);
