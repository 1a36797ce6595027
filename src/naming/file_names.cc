#include "naming/file_names.h"

#include <charconv>

namespace {

// The zone number zero-filled on the left to at least three digits.
std::string three_digits(int32_t zone) {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, zone).ptr;
  std::string text(digits, end);
  if (text.size() < 3) text.insert(0, 3 - text.size(), '0');
  return text;
}

}  // namespace

std::string zone_file_name(const std::string& pathz, int32_t zone) {
  return pathz + "z" + three_digits(zone);
}

std::string converted_file_name(const std::string& fnbase, int32_t zone) {
  return fnbase + three_digits(zone);
}
