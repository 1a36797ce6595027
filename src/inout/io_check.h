// The I/O check, which follows every console and file operation.
#pragma once

#include "inout/io_error.h"

// Returns when the I/O error number is 0; otherwise takes it, sets it back
// to 0 and raises its failure, at the address right after this call.
void io_check();
