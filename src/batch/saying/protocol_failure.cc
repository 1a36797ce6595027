// A step of the converted-file protocol that did not end done, in words.
#include "batch/saying/protocol_failure.h"

#include "batch/saying/not_regular_file.h"

status protocol_failure(const std::string& file, const protocol_step& step) {
  if (step.interrupted) return status::failure(file + ": interrupted");
  if (step.in_use) return status::failure(file + ": being written by another conversion");
  if (step.not_regular != entry_kind::absent) {
    return status::failure(file + ": " + not_regular_file(step.not_regular));
  }
  return status::failure(file + ": " + step.error.reason, step.error);
}
