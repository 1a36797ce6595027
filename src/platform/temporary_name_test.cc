// The names of the files written before they take the converted file's
// name: those made are found again with their stem, every converted name
// gets a stem of its own however long, and names like them are not taken
// for them.
#include "platform/temporary_name.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

constexpr name_limits roomy = {255, 4096};

std::string stem_of(std::string_view directory_part, std::string_view base, name_limits limits) {
  return temporary_stem(directory_part, base, base, limits);
}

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
      {"the longest whole base", "out/", std::string(229, 'c'), roomy},
      {"its base cut to fit", "out/", std::string(252, 'c'), roomy},
      {"cut where the whole name is nearly full", "out/", std::string(22, '7'), {255, 4 + 45}},
  };
  for (const made_case& c : cases) {
    std::string stem = stem_of(c.directory_part, c.base, c.limits);
    std::string made = temporary_name(stem);
    std::string_view component = std::string_view(made).substr(c.directory_part.size());
    EXPECT_LE(component.size(), component_room(c.directory_part.size(), c.limits)) << c.name;
    EXPECT_EQ(made.size(), stem.size() + temporary_digits) << c.name;
    EXPECT_TRUE(is_temporary_name(component)) << c.name << ": " << made;
    EXPECT_EQ(stem_of_temporary(made), stem) << c.name;
  }
  EXPECT_NE(temporary_name("out/007.zoneconv-"), temporary_name("out/007.zoneconv-"));
}

// Stems worked out apart from this code, the hashes by a separate FNV-1a
// of the bytes (which gives af63dc4c8601ec8c for "a"), so that a file left
// by an earlier build is found by the next: a base whole up to 229 bytes
// (255 with the suffix) and cut one byte past it, bytes of 0x80 and above
// hashed as they are, the hash taken of the name as compared.
TEST(TemporaryName, StemsAreTheFormWorkedOutApart) {
  struct form_case {
    const char* name;
    std::string directory_part;
    std::string base;
    std::string compared;  // empty: the base itself
    name_limits limits;
    std::string stem;
  };
  const std::string e_acute = "\xc3\xa9";
  auto repeated = [](const std::string& piece, int times) {
    std::string whole;
    for (int time = 0; time < times; ++time) whole += piece;
    return whole;
  };
  const std::string c212(212, 'c');
  const form_case cases[] = {
      {"short", "out/", "007", "", roomy, "out/007.zoneconv-"},
      {"229 bytes, whole", "out/", std::string(229, 'c'), "", roomy,
       "out/" + std::string(229, 'c') + ".zoneconv-"},
      {"230 bytes, cut", "out/", std::string(230, 'c'), "", roomy,
       "out/" + c212 + "~3d8b70ce9f82d637.zoneconv-"},
      {"UTF-8, cut", "out/", repeated(e_acute, 120) + "001", "", roomy,
       "out/" + repeated(e_acute, 106) + "~730a4b602a611534.zoneconv-"},
      {"bytes 0xff, cut", "", std::string(230, '\xff'), "", roomy,
       std::string(212, '\xff') + "~2b66b7653043160f.zoneconv-"},
      {"cut by the whole name's limit, hashed as compared",
       std::string(199, 'd') + "/",
       "Zone-Catalogue-Part-Seven-00000001",
       "ZONE-CATALOGUE-PART-SEVEN-00000001",
       {255, 259},
       std::string(199, 'd') + "/Zone-Catalogue-P~689114fc8561ad05.zoneconv-"},
  };
  for (const form_case& c : cases) {
    const std::string& compared = c.compared.empty() ? c.base : c.compared;
    EXPECT_EQ(temporary_stem(c.directory_part, c.base, compared, c.limits), c.stem) << c.name;
  }
  std::string digits = "out/007.zoneconv-";
  append_hex_digits(digits, 0x0123456789abcdefu);
  EXPECT_EQ(digits, "out/007.zoneconv-0123456789abcdef");
}

TEST(TemporaryName, ConvertedNamesAlikeInTheirFirstBytesGetStemsOfTheirOwn) {
  struct pair_case {
    const char* name;
    std::string one;
    std::string other;
  };
  const std::string c226(226, 'c');
  const std::string c229(229, 'c');
  const pair_case cases[] = {
      {"two zones, each cut", c229 + "001", c229 + "002"},
      {"text and FITS of one zone", c226 + "001", c226 + "001.fits"},
      {"one whole, one cut", std::string(226, 'c'), c226 + "001"},
      {"zones past the room by far", std::string(252, 'c') + "001", std::string(252, 'c') + "002"},
  };
  for (const pair_case& c : cases) {
    EXPECT_NE(stem_of("out/", c.one, roomy), stem_of("out/", c.other, roomy)) << c.name;
  }
  // The same name keeps its stem from run to run, for the files it left.
  EXPECT_EQ(stem_of("out/", c229 + "001", roomy), stem_of("out/", c229 + "001", roomy));
}

TEST(TemporaryName, NamesLikeThoseMadeAreNotTakenForThem) {
  for (const char* name : {
           "007.zoneconv-notes",
           "007.zoneconv-",
           "007.zoneconv-beef",               // a user's
           "007.zoneconv-001",                // converted by -f 007.zoneconv-
           "007.zoneconv-0123456789abcde",    // 15 digits
           "007.zoneconv-0123456789abcdef0",  // 17 digits
           "007.zoneconv-0123456789ABCDEF",
           "007.zoneconv-0123456789abcdeg",
           "007.zoneconv-0123456789abcdef.txt",
           "007.zoneconv-0123456789abcdef~",
           "007.zoneconv-0123456789abcdef ",
           "007.zoneconv--123456789abcdef",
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
