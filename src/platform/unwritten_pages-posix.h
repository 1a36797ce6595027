// How much of a file the system holds in memory still waits to be
// written out: where the system can tell (cachestat, Linux 6.5 on, but
// not through overlayfs, nor for tmpfs), its pages not yet written or
// being written now.
#pragma once

#include <cstdint>
#include <optional>

// Nothing where the system cannot tell.
std::optional<uint64_t> unwritten_pages(int descriptor);
