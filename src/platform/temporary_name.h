// The name of a file written under a name of its own until it is
// complete: the converted file's name, a mark, and always 16 hex digits
// of a number drawn once per run plus a count, so that no other run or
// thread picks the same name at the same time. Where the system's limits
// leave no room for all of it, the converted file's last component is
// cut and followed by 16 hex digits of a hash of the whole of it, so that
// two converted files never share the part before the number, however
// long their names; that part is what ties a file left by a killed run to
// the converted file it was to become.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

constexpr std::string_view temporary_mark = ".zoneconv-";
constexpr std::size_t temporary_digits = 16;
// The mark and the digits, after the converted file's component.
constexpr std::size_t temporary_suffix = temporary_mark.size() + temporary_digits;
// A cut component's end: '~' and the hash's digits.
constexpr std::size_t cut_mark = 1 + 16;

struct name_limits {
  std::size_t component;  // the longest last component
  std::size_t path;       // the longest whole name
};

// The longest last component that fits after directory_part.
inline std::size_t component_room(std::size_t directory_part_size, name_limits limits) {
  return std::min(limits.component, limits.path - std::min(limits.path, directory_part_size));
}

// number's 16 hex digits, in lower case, after name.
inline void append_hex_digits(std::string& name, uint64_t number) {
  for (std::size_t place = temporary_digits; place-- > 0;) {
    name += "0123456789abcdef"[(number >> (4 * place)) & 0xF];
  }
}

// FNV-1a: the same on every system and in every run.
inline uint64_t name_hash(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

// All of the name before its digits. directory_part and base: the
// converted file's name up to and after its last separator; compared: the
// base as the file system compares names, which the hash is taken of.
inline std::string temporary_stem(std::string_view directory_part, std::string_view base,
                                  std::string_view compared, name_limits limits) {
  std::size_t room = component_room(directory_part.size(), limits);
  std::string stem(directory_part);
  if (base.size() + temporary_suffix <= room) {
    stem += base;
  } else {
    std::size_t whole_suffix = temporary_suffix + cut_mark;
    stem += base.substr(0, room > whole_suffix ? room - whole_suffix : 0);
    stem += '~';
    append_hex_digits(stem, name_hash(compared));
  }
  stem += temporary_mark;
  return stem;
}

// The stem and the next number's 16 digits.
inline std::string temporary_name(const std::string& stem) {
  static const uint64_t run = (uint64_t{std::random_device{}()} << 32) | std::random_device{}();
  static std::atomic<uint64_t> count{0};
  std::string name = stem;
  append_hex_digits(name, run + count.fetch_add(1));
  return name;
}

// Whether a last component is such a name: the mark, then exactly 16
// lower-case hex digits to its end.
inline bool is_temporary_name(std::string_view component) {
  if (component.size() < temporary_suffix) return false;
  std::string_view digits = component.substr(component.size() - temporary_digits);
  return component.substr(component.size() - temporary_suffix, temporary_mark.size()) ==
             temporary_mark &&
         std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The stem of such a name: all of it before its digits.
inline std::string_view stem_of_temporary(std::string_view name) {
  return name.substr(0, name.size() - temporary_digits);
}
