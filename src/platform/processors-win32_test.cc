/*
 * Checks the processor count against the process's affinity mask, first as found, then narrowed to
 * one bit.
 */
#include <windows.h>

#include <bit>

#include <gtest/gtest.h>

#include "platform/processors.h"

namespace {

TEST(Processors, AreThoseTheAffinityMaskAllows) {
  HANDLE process = GetCurrentProcess();
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  ASSERT_NE(GetProcessAffinityMask(process, &process_mask, &system_mask), 0);
  EXPECT_EQ(processors_available(), std::popcount(process_mask));
  // The lowest processor alone, then the mask as it was.
  ASSERT_NE(SetProcessAffinityMask(process, process_mask & (~process_mask + 1)), 0);
  // Only stored here and compared after the restore, because the narrowed mask binds the whole
  // process.
  int narrowed = processors_available();
  ASSERT_NE(SetProcessAffinityMask(process, process_mask), 0);
  EXPECT_EQ(narrowed, 1);
}

}  // namespace
