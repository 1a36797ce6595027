// The words for a new name that may not be on disk yet.
#include "batch/saying/unflushed_name.h"

std::string name_unflushed_text(const std::string& directory_part, const system_error& error,
                                const std::string& name) {
  return (directory_part.empty() ? "." : directory_part) + ": " + error.reason + " (" + name +
         " written, but its new name may not be on disk yet)";
}
