#include "platform/processors.h"

#include <windows.h>

#include <bit>
#include <thread>

int processors_available() {
  // The mask covers the process's processor group, which holds every
  // processor of a machine with 64 or fewer.
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0 &&
      process_mask != 0) {
    return std::popcount(process_mask);
  }
  unsigned int all = std::thread::hardware_concurrency();
  return all > 0 ? static_cast<int>(all) : 1;
}
