#include "batch/run/converter.h"

#include "catalogue/x87.h"

void run_converter(conversion_blocks& blocks, const next_zone_task& next,
                   const zone_conversion& convert, const zone_task_done& done) {
  // The mode belongs to the thread, and what a new thread starts in is the
  // system's choice: Linux copies the mode of the thread that made it, but
  // a thread of a 32-bit Windows process starts at 53-bit precision. So
  // every converter sets it itself, before its first record, on whichever
  // thread it runs.
  set_extended_precision_mode();
  while (zone_task* task = next()) {
    if (task->status == zone_status::to_convert) convert(*task, blocks);
    done(*task);
  }
}
