// The words for a step of the converted-file protocol that did not end
// done, which a converted file and the catalogue table share.
#pragma once

#include <string>

#include "platform/converted_file_protocol.h"
#include "platform/status.h"

// "out/007: interrupted", "... being written by another conversion", "...
// a FIFO: only regular files are replaced ...", or the system's reason.
status protocol_failure(const std::string& file, const protocol_step& step);
