// One converter of the batch: on the thread that runs it, it converts the
// zones it is handed, one after another, until none is left.
#pragma once

#include <functional>

#include "batch/run/block_conversion.h"
#include "batch/zone/zone.h"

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
