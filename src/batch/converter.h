// One converter of the batch: on the thread that runs it, it converts the
// zones it is handed, one after another, until none is left.
#pragma once

#include <functional>

#include "batch/block_conversion.h"
#include "batch/zone_status.h"

// A zone to convert and, once done, what became of it.
struct zone_task {
  zone_job job;
  zone_status status = zone_status::to_convert;
  zone_result result;
  bool done = false;  // set by whoever waits for the result
  // The run's count of new names once this zone's converted file took its
  // name; 0 while it has none.
  uint64_t renamed_as = 0;
  // Into a catalogue table: the slot that holds the zone's piece until the
  // reporter has appended it.
  int piece_slot = 0;
};

// The converter's next zone, or nullptr when there is none.
using next_zone_task = std::function<zone_task*()>;
// Converts the task's zone with the converter's blocks, filling in its
// result.
using zone_conversion = std::function<void(zone_task&, conversion_blocks&)>;
// Called on the converter's thread after each zone it was handed.
using zone_task_done = std::function<void(zone_task&)>;

// Runs a converter on the calling thread, in the blocks given, its own
// (made before its thread, so that a thread made has all it needs). It
// first establishes the numeric mode of the correction on that thread; a
// zone settled before the run is handed on to done without a conversion.
void run_converter(conversion_blocks& blocks, const next_zone_task& next,
                   const zone_conversion& convert, const zone_task_done& done);
