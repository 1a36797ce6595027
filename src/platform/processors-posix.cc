#include "platform/processors.h"

#include <sched.h>

#include <cerrno>
#include <thread>

int processors_available() {
#ifdef CPU_ALLOC
  // A machine may have more processors than a cpu_set_t holds: the
  // system refuses too small a set, so grow it until it fits.
  for (int size = CPU_SETSIZE; size <= (1 << 20); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) break;
    std::size_t bytes = CPU_ALLOC_SIZE(size);
    int result = sched_getaffinity(0, bytes, set);
    int count = CPU_COUNT_S(bytes, set);
    CPU_FREE(set);
    if (result == 0) return count > 0 ? count : 1;
    if (errno != EINVAL) break;
  }
#endif
  unsigned int all = std::thread::hardware_concurrency();
  return all > 0 ? static_cast<int>(all) : 1;
}
