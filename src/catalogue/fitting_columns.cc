// The columns of a fitting line in 8-byte words: each value's text is made
// from a table of four-digit texts and put as whole words, from the last
// column to the first.
#include "catalogue/fitting_columns.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "catalogue/magnitude.h"

namespace {

static_assert(std::endian::native == std::endian::little,
              "the words of text put their first character in the lowest byte");

constexpr uint64_t eight_blanks = 0x2020202020202020;

}  // namespace

namespace {

// The texts of 0 to 9999 in four characters: with leading zeros, for a
// part that follows other digits, and with leading blanks, for the first
// part of a value. Side by side, so one value's two texts share a line of
// the cache. Made when compiled.
struct four_digit_text {
  uint32_t zero_padded;
  uint32_t blank_padded;
};

struct four_digit_table {
  four_digit_text of[10000];
};

constexpr four_digit_table make_four_digit_table() {
  four_digit_table table{};
  for (uint32_t n = 0; n < 10000; ++n) {
    uint32_t digits[4] = {n / 1000, n / 100 % 10, n / 10 % 10, n % 10};
    uint32_t zeros = 0;
    uint32_t blanks = 0;
    bool leading = true;
    for (int i = 0; i < 4; ++i) {
      leading = leading && digits[i] == 0 && i < 3;
      zeros |= (digits[i] + '0') << (8 * i);
      blanks |= (leading ? ' ' : digits[i] + '0') << (8 * i);
    }
    table.of[n] = {zeros, blanks};
  }
  return table;
}

constexpr four_digit_table four_digits = make_four_digit_table();

constexpr uint32_t four_blanks = 0x20202020;

// All ones when set, else none: a choice that is not a branch, for the
// signs and sizes of the data come in no order the processor could foresee.
constexpr uint64_t all_when(bool set) { return 0 - uint64_t{set}; }

constexpr uint64_t choose(uint64_t mask, uint64_t when_set, uint64_t otherwise) {
  return (mask & when_set) | (~mask & otherwise);
}

// The eight characters of magnitude < 10^8: with leading zeros, for digits
// that follow others, and right-aligned after blanks.
struct eight_digit_text {
  uint64_t zero_padded;
  uint64_t blank_padded;
};

eight_digit_text eight_characters(uint32_t magnitude) {
  uint32_t high = magnitude / 10000;
  const four_digit_text& first = four_digits.of[high];
  const four_digit_text& last = four_digits.of[magnitude - high * 10000];
  uint64_t zero_padded = first.zero_padded | uint64_t{last.zero_padded} << 32;
  uint64_t two_parts = first.blank_padded | uint64_t{last.zero_padded} << 32;
  uint64_t one_part = four_blanks | uint64_t{last.blank_padded} << 32;
  return {zero_padded, choose(all_when(high != 0), two_parts, one_part)};
}

// Puts the minus sign of a negative value over the blank before its first
// digit; a word with no blank before its digits is given back unchanged.
uint64_t with_sign(uint64_t text, bool negative) {
  int first_digit = std::countr_zero((text ^ eight_blanks) | uint64_t{1} << 63) >> 3;
  uint64_t minus = (uint64_t{'-' - ' '} << (8 * first_digit)) >> 8;
  return text + (all_when(negative) & minus);
}

// A value of at most eight characters, right-aligned in the 8 bytes before
// end.
void put_short(char* end, int32_t value) {
  uint64_t text = with_sign(eight_characters(magnitude_of(value)).blank_padded, value < 0);
  std::memcpy(end - 8, &text, 8);
}

// Any value, right-aligned in the 16 bytes before end: its last eight
// characters in the second word, and in the first the two digits above
// them, in its last two bytes after six blanks.
void put_long(char* end, int32_t value) {
  uint32_t magnitude = magnitude_of(value);
  bool negative = value < 0;
  uint32_t top = magnitude / 100000000;  // 0 to 21
  eight_digit_text rest = eight_characters(magnitude - top * 100000000);
  const four_digit_text& top_text = four_digits.of[top];
  uint64_t with_top = all_when(top != 0);
  uint64_t low = choose(with_top, rest.zero_padded, rest.blank_padded);
  // The sign goes before the first digit: in the first word when the
  // second has no blank before its digits.
  uint64_t low_signed = with_sign(low, negative);
  bool sign_in_high = negative & (low_signed == low);
  uint64_t high_with_top =
      with_sign(0x0000202020202020 | uint64_t{top_text.blank_padded & 0xFFFF0000} << 32, negative);
  uint64_t high_without = eight_blanks + (all_when(sign_in_high) & uint64_t{'-' - ' '} << 56);
  uint64_t high = choose(with_top, high_with_top, high_without);
  std::memcpy(end - 16, &high, 8);
  std::memcpy(end - 8, &low_signed, 8);
}

}  // namespace

// The wide columns from the last to the first: each column's words start
// before the column, and the columns to its left, written later, take that
// room back. Then the byte columns.
void put_fitting_columns_in_words(const star_record& r, char* start) {
  for_each_column_from_last([&](auto i) {
    constexpr column c = columns[i];
    if constexpr (fitting::is_short(c)) put_short(start + column_end(i), printed_value<i>(r));
    if constexpr (fitting::is_long(c)) put_long(start + column_end(i), printed_value<i>(r));
  });
  put_fitting_byte_columns(r, start);
}
