// Only a regular file is ever replaced by a converted file or a table: a
// symbolic link, a FIFO, a socket or a device at its name is refused, as
// the run plans and again when the name is held, and left as it is. The
// reason, in the words every such refusal shares.
#pragma once

#include <string>

#include "platform/system.h"

// "a FIFO: only regular files are replaced (-c writes text or CSV to
// standard output)"; for a symbolic link, naming its target instead.
std::string not_regular_file(entry_kind kind);
