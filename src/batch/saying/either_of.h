// A list of words as the program's messages say one: "a", "a or b",
// "a, b or c".
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline std::string either_of(const std::vector<std::string>& words) {
  std::string list;
  for (std::size_t at = 0; at < words.size(); ++at) {
    if (at > 0) list += at + 1 == words.size() ? " or " : ", ";
    list += words[at];
  }
  return list;
}
