// The words for a new name that may not be on disk yet.
#pragma once

#include <string>

#include "platform/system_error.h"

// A new name that the directory's flush failed to keep: "out/: reason
// (out/007 written, but its new name may not be on disk yet)".
std::string name_unflushed_text(const std::string& directory_part, const system_error& error,
                                const std::string& name);
