// The name of a file written under a name of its own until it is
// complete: the converted file's name, a mark, and the hex digits of a
// number drawn once per run plus a count, so that no other run or thread
// picks the same name at the same time. Where the system's limits leave no
// room for all of it, the converted file's last component is cut, and
// then the digits are fewer.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

constexpr std::string_view temporary_mark = ".zoneconv-";
constexpr std::size_t temporary_digits = 16;

struct name_limits {
  std::size_t component;  // the longest last component
  std::size_t path;       // the longest whole name
};

// The longest last component that fits after directory_part.
inline std::size_t component_room(std::size_t directory_part_size, name_limits limits) {
  return std::min(limits.component, limits.path - std::min(limits.path, directory_part_size));
}

// All of the name before its digits. directory_part and base: the
// converted file's name up to and after its last separator.
inline std::string temporary_stem(std::string_view directory_part, std::string_view base,
                                  name_limits limits) {
  std::size_t room = component_room(directory_part.size(), limits);
  std::size_t whole_suffix = temporary_mark.size() + temporary_digits;
  std::size_t kept = room > whole_suffix ? std::min(base.size(), room - whole_suffix) : 0;
  std::string stem(directory_part);
  stem += base.substr(0, kept);
  stem += temporary_mark;
  return stem;
}

// The stem and as many of the next number's digits as fit: 16, unless the
// stem is all mark.
inline std::string temporary_name(const std::string& stem, std::size_t directory_part_size,
                                  name_limits limits) {
  static const uint64_t run = (uint64_t{std::random_device{}()} << 32) | std::random_device{}();
  static std::atomic<uint64_t> count{0};
  uint64_t number = run + count.fetch_add(1);
  std::size_t used = stem.size() - directory_part_size;
  std::size_t room = component_room(directory_part_size, limits);
  std::size_t digits = room > used ? std::min(temporary_digits, room - used) : 1;
  std::string name = stem;
  for (std::size_t place = digits; place-- > 0;) {
    name += "0123456789abcdef"[(number >> (4 * place)) & 0xF];
  }
  return name;
}

// Whether a last component is such a name: the mark, then 1 to 16 hex
// digits to its end.
inline bool is_temporary_name(std::string_view component) {
  std::string_view::size_type mark = component.rfind(temporary_mark);
  if (mark == std::string_view::npos) return false;
  std::string_view digits = component.substr(mark + temporary_mark.size());
  return !digits.empty() && digits.size() <= temporary_digits &&
         std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The stem of such a name: all of it before its digits.
inline std::string_view stem_of_temporary(std::string_view name) {
  return name.substr(0, name.rfind(temporary_mark) + temporary_mark.size());
}
