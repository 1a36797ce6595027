/*
 * Turns typed text into a 32-bit number, or into nothing when it breaks the rules. A prefix
 * selects the hexadecimal parser, and text without one goes to the decimal parser, so a sign
 * before a prefix, as in "-$10", is refused there.
 */
#include "dialogue/zone_number.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Keeps the last digit, so "000" becomes "0" and not empty text.
std::string_view without_leading_zeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// At most eight hexadecimal digits after any leading zeros.
std::optional<int32_t> parse_hexadecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (hex_digit(c) < 0) return std::nullopt;
  }
  digits = without_leading_zeros(digits);
  if (digits.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) value = value << 4 | static_cast<uint32_t>(hex_digit(c));
  // Keeps the bit pattern: FFFFFFFF becomes -1.
  return static_cast<int32_t>(value);
}

std::optional<int32_t> parse_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // The negative range reaches one further, to -2147483648.
  const uint64_t limit = negative ? 2147483648u : 2147483647u;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Tested after each digit, so value is at most 2147483648 before the next multiplication and
    // cannot overflow 64 bits, however long the text.
    if (value > limit) return std::nullopt;
  }
  // Negated in 64 bits, because 2147483648 does not fit in int32_t before its sign is applied.
  int64_t signed_value = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return static_cast<int32_t>(signed_value);
}

}  // namespace

std::optional<int32_t> parse_zone_number(std::string_view text) {
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (text.starts_with(prefix)) return parse_hexadecimal(text.substr(prefix.size()));
  }
  return parse_decimal(text);
}
