// The zones a batch conversion is given on its command line: zone numbers
// and ranges (7, 1-288), several joined by commas (1-288,300), in one word
// or several.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

// More zones than any catalogue has: a list that names more is refused
// rather than held in memory.
constexpr std::size_t most_listed_zones = 100000;

// The zones in the order they are listed, each once (at its first place).
// Adding a word costs time in proportion to the zones it names, however
// many words came before.
class zone_list {
 public:
  // Zone numbers are decimal, from 1 to 2147483647; a range runs upward.
  // False, with the list unchanged, for a word that is no such list.
  bool add(std::string_view word);

  const std::vector<int32_t>& zones() const { return zones_; }

 private:
  std::vector<int32_t> zones_;
  std::unordered_set<int32_t> listed_;
};
