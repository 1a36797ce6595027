// The names of the files written before they take the converted file's
// name: those made are found again, and names like them are not.
#include "platform/temporary_name.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

constexpr name_limits roomy = {255, 4096};

TEST(TemporaryName, TheNamesMadeAreFoundWithTheirStem) {
  struct made_case {
    const char* name;
    std::string_view directory_part;
    std::string base;
    name_limits limits;
  };
  const made_case cases[] = {
      {"beside out/007", "out/", "007", roomy},
      {"in the current directory", "", "007", roomy},
      {"its base cut to fit", "out/", std::string(252, 'c'), roomy},
      {"fewer digits where the path is nearly full", "out/", "007", {255, 4 + 10 + 5}},
  };
  for (const made_case& c : cases) {
    std::string stem = temporary_stem(c.directory_part, c.base, c.limits);
    std::string made = temporary_name(stem, c.directory_part.size(), c.limits);
    std::string_view component = std::string_view(made).substr(c.directory_part.size());
    EXPECT_LE(component.size(), component_room(c.directory_part.size(), c.limits)) << c.name;
    EXPECT_TRUE(is_temporary_name(component)) << c.name << ": " << made;
    EXPECT_EQ(stem_of_temporary(made), stem) << c.name;
  }
}

TEST(TemporaryName, NamesLikeThoseMadeAreNotTakenForThem) {
  for (const char* name : {
           "007.zoneconv-notes",
           "007.zoneconv-",
           "007.zoneconv-0123456789abcdef0",  // 17 digits
           "007.zoneconv-0123456789ABCDEF",
           "007.zoneconv-0123456789abcdeg",
           "007.zoneconv-0123456789abcdef.txt",
           "007.zoneconv-0123456789abcdef~",
           "007.zoneconv-0123456789abcdef ",
           "007.zoneconv--0123456789abcdef",
           "007zoneconv-0123456789abcdef",
           "007.ZONECONV-0123456789abcdef",
           "007.lock",
           ".007.swp",
           "007~",
       }) {
    EXPECT_FALSE(is_temporary_name(name)) << name;
  }
}

}  // namespace
