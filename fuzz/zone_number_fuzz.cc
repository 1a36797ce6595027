// Any text as a zone number: the reader must accept exactly the decimal
// and hexadecimal forms, with the values that a plain reference gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "dialogue/zone_number.h"

namespace {

std::string without_leading_zeros(const std::string& digits) {
  std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

// The forms, by regular expression; the values, by the C library.
std::optional<int32_t> reference(const std::string& text) {
  static const std::regex decimal("[+-]?([0-9]+)");
  static const std::regex hexadecimal("(0x|0X|\\$|x|X)([0-9A-Fa-f]+)");
  std::smatch parts;
  if (std::regex_match(text, parts, decimal)) {
    std::string digits = without_leading_zeros(parts[1]);
    if (digits.size() > 10) return std::nullopt;
    long long value = std::strtoll(digits.c_str(), nullptr, 10);
    if (text[0] == '-') value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
  }
  if (std::regex_match(text, parts, hexadecimal)) {
    std::string digits = without_leading_zeros(parts[2]);
    if (digits.size() > 8) return std::nullopt;
    auto bits = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    return static_cast<int32_t>(bits);
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (parse_zone_number(text) != reference(text)) std::abort();
  return 0;
}
