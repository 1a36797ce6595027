// How many processors the program may run on: what its affinity mask
// allows, which a batch scheduler or taskset narrows, rather than all the
// machine has.
#pragma once

// At least 1. On Linux the calling thread's mask, which a new thread
// inherits: called at the start, the process's own.
int processors_available();
