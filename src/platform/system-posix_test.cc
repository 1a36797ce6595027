#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/system.h"

namespace {

TEST(PosixSystem, ExecutableNameFollowsTheLastSlash) {
  EXPECT_EQ(last_path_component("/opt/astro/bin/zoneconv"), "zoneconv");
  EXPECT_EQ(last_path_component("zoneconv"), "zoneconv");
  // A backslash is part of a name here, not a separator.
  EXPECT_EQ(last_path_component("/opt/astro/zone\\conv"), "zone\\conv");
}

TEST(PosixSystem, LettersAreUtf8UnderAUtf8LocaleAndLatin1Otherwise) {
  const char* before = std::getenv("LC_ALL");
  std::string kept = before != nullptr ? before : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(spelled_in_ansi_character_set(U'\u00E9'), "\xC3\xA9");
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(spelled_in_ansi_character_set(U'\u00E9'), "\xE9");
  EXPECT_EQ(spelled_in_ansi_character_set(U'\u20AC'), "");
  if (before != nullptr) {
    setenv("LC_ALL", kept.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

}  // namespace
