// The text of a zone number: decimal with an optional sign, or
// hexadecimal after "$", "x", "X", "0x" or "0X", read as 32 bits of two's
// complement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Only the first 32 bytes of a longer number count.
constexpr std::size_t longest_zone_number = 32;

// The number, or nothing when the text is not a valid zone number.
std::optional<int32_t> parse_zone_number(std::string_view text);
