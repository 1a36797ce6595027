#include "batch/saying/not_regular_file.h"

#include <string_view>

namespace {

std::string_view kind_name(entry_kind kind) {
  switch (kind) {
    case entry_kind::symbolic_link:
      return "a symbolic link";
    case entry_kind::fifo:
      return "a FIFO";
    case entry_kind::socket:
      return "a socket";
    case entry_kind::character_device:
      return "a character device";
    case entry_kind::block_device:
      return "a block device";
    case entry_kind::absent:
    case entry_kind::regular:
    case entry_kind::directory:
    case entry_kind::other:
      break;
  }
  return "a special file";
}

}  // namespace

std::string not_regular_file(entry_kind kind) {
  // The new file would replace the link itself, not what it designates:
  // the target's own name is what the user means.
  std::string_view fix = kind == entry_kind::symbolic_link
                             ? "name its target instead"
                             : "-c writes text or CSV to standard output";
  return std::string(kind_name(kind)) + ": only regular files are replaced (" + std::string(fix) +
         ")";
}
