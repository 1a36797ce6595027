// The columns of a fitting line in SSE2 vectors. The values wider than a
// byte have their digits made together, four values to a vector,
// by multiplying instead of dividing and with no table; the byte columns
// come from their table of texts. Each value's text is one 8-byte word,
// right-aligned, put from the last column to the first.
//
// A long column's value (one of a column wider than 8) is its last eight
// digits in a word made with the others, and before it a word of the
// digits above them, from a small table. Which value takes which lane
// follows from the column table.
#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#include "catalogue/fitting_columns.h"
#include "catalogue/magnitude.h"

namespace {

// --- Digits -----------------------------------------------------------------

// Each 32-bit lane's magnitude below 10^8 as its two halves of four digits,
// 16 bits each: the upper half first, in the low 16 bits, where its text
// goes first. m / 10000 is (m * 0xD1B71759) >> 45 for every 32-bit m.
__m128i split_at_ten_thousand(__m128i magnitudes) {
  const __m128i reciprocal = _mm_set1_epi32(static_cast<int>(0xD1B71759));
  __m128i even = _mm_srli_epi64(_mm_mul_epu32(magnitudes, reciprocal), 45);
  __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(magnitudes, 32), reciprocal), 45);
  __m128i upper = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
  // The lower half is m - 10000 * upper, below 2^16, so taken modulo 2^16.
  __m128i lower = _mm_sub_epi16(magnitudes, _mm_mullo_epi16(upper, _mm_set1_epi32(10000)));
  return _mm_or_si128(upper, _mm_slli_epi32(lower, 16));
}

// Each 16-bit lane below 10^4 as two bytes, its hundreds first, then the
// rest. x / 100 is (x * 5243) >> 19 for every x below 43699.
__m128i split_at_hundred(__m128i quarters) {
  __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(quarters, _mm_set1_epi16(5243)), 3);
  __m128i rest = _mm_sub_epi16(quarters, _mm_mullo_epi16(hundreds, _mm_set1_epi16(100)));
  return _mm_or_si128(hundreds, _mm_slli_epi16(rest, 8));
}

// Each 16-bit lane below 100 as two digits, its tens first. y / 10 is
// (y * 6554) >> 16 for every y below 16389.
__m128i split_at_ten(__m128i pairs) {
  __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
  __m128i units = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
  return _mm_or_si128(tens, _mm_slli_epi16(units, 8));
}

// The eight digits, as numbers 0 to 9 in bytes, of four magnitudes below
// 10^8: the first two values' in one vector, the last two's in the other,
// a value to each 64-bit half.
struct digit_words {
  __m128i first_two;
  __m128i last_two;
};

digit_words eight_digits(__m128i magnitudes) {
  __m128i pairs = split_at_hundred(split_at_ten_thousand(magnitudes));
  __m128i zero = _mm_setzero_si128();
  return {split_at_ten(_mm_unpacklo_epi8(pairs, zero)),
          split_at_ten(_mm_unpackhi_epi8(pairs, zero))};
}

// --- Text -------------------------------------------------------------------

// Two words of digits as text: the zeros before the first significant
// digit become blanks (never the last digit, nor any in a word that keeps
// its zeros), and a word whose value is negative gets its minus over the
// blank before its first digit. The masks are all ones in such a word.
__m128i as_text(__m128i digits, __m128i negative, __m128i keeps_zeros) {
  const __m128i last_digit = _mm_set1_epi64x(static_cast<int64_t>(0xFF00000000000000));
  __m128i zeros = _mm_cmpeq_epi8(digits, _mm_setzero_si128());
  // All ones in each byte that may become a blank. Adding 1 to a word
  // carries through its run of such bytes from the first and stops at the
  // first that may not; what the sum clears is that run.
  __m128i blank_candidates = _mm_andnot_si128(_mm_or_si128(last_digit, keeps_zeros), zeros);
  __m128i carried = _mm_add_epi64(blank_candidates, _mm_set1_epi64x(1));
  __m128i leading = _mm_andnot_si128(carried, blank_candidates);
  __m128i text = _mm_sub_epi8(_mm_add_epi8(digits, _mm_set1_epi8('0')),
                              _mm_and_si128(leading, _mm_set1_epi8('0' - ' ')));
  __m128i before_first = _mm_andnot_si128(_mm_srli_epi64(leading, 8), leading);
  __m128i sign = _mm_and_si128(_mm_and_si128(before_first, negative), _mm_set1_epi8('-' - ' '));
  return _mm_add_epi8(text, sign);
}

// The texts of four values, two words to a vector.
struct text_words {
  __m128i first_two;
  __m128i last_two;
};

// negative and keeps_zeros hold a mask for each value, one to a 32-bit lane.
[[gnu::always_inline]] inline text_words texts_of(__m128i magnitudes, __m128i negative,
                                                  __m128i keeps_zeros) {
  digit_words digits = eight_digits(magnitudes);
  return {as_text(digits.first_two, _mm_unpacklo_epi32(negative, negative),
                  _mm_unpacklo_epi32(keeps_zeros, keeps_zeros)),
          as_text(digits.last_two, _mm_unpackhi_epi32(negative, negative),
                  _mm_unpackhi_epi32(keeps_zeros, keeps_zeros))};
}

// Four values of at most eight characters.
[[gnu::always_inline]] inline text_words short_texts(int32_t a, int32_t b, int32_t c, int32_t d) {
  __m128i values = _mm_setr_epi32(a, b, c, d);
  __m128i negative = _mm_srai_epi32(values, 31);
  __m128i magnitudes = _mm_sub_epi32(_mm_xor_si128(values, negative), negative);
  return texts_of(magnitudes, negative, _mm_setzero_si128());
}

// --- Values of 9 to 11 characters --------------------------------------------

// The word before a long value's last eight digits, for each upper part 0
// to 21 (2^31 is the largest magnitude): blanks and its digits, and again
// with the minus before them, for a negative value whose sign falls there.
struct upper_word_table {
  uint64_t word[2][22];  // [with the minus][upper part]
};

constexpr uint64_t word_of(const char (&text)[9]) {
  uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(text[i]);
  return word;
}

constexpr upper_word_table make_upper_word_table() {
  upper_word_table table{};
  for (int upper = 0; upper <= 21; ++upper) {
    char plain[9] = "        ";
    int place = 7;
    for (int rest = upper; rest != 0; rest /= 10)
      plain[place--] = static_cast<char>('0' + rest % 10);
    table.word[0][upper] = word_of(plain);
    plain[upper == 0 ? 7 : place] = '-';
    table.word[1][upper] = word_of(plain);
  }
  return table;
}

constexpr upper_word_table upper_words = make_upper_word_table();

// A value of up to 11 characters: the digits above its last eight, those
// eight, and the word its upper digits take.
struct long_value {
  uint32_t upper;
  uint32_t lower;
  uint64_t upper_word;
  bool negative;
};

long_value split_long(int32_t value) {
  uint32_t magnitude = magnitude_of(value);
  uint32_t upper = magnitude / 100000000;
  // The minus goes in the upper word unless the last eight digits have a
  // blank before them to take it.
  int sign_above = value <= -10000000 ? 1 : 0;
  return {upper, magnitude - upper * 100000000, upper_words.word[sign_above][upper], value < 0};
}

// --- Which lane holds which column ---------------------------------------------

// Where a short or a long column's value goes: the columns of its kind in
// column order, four to a vector.
template <bool (*of_kind)(const column&)>
constexpr std::size_t count_of() {
  std::size_t count = 0;
  for (const column& c : columns) count += of_kind(c) ? 1 : 0;
  return count;
}

// The column index of the kind's value number k, or columns.size() when
// there is none: an unused lane.
template <bool (*of_kind)(const column&)>
constexpr std::size_t column_of_value(std::size_t k) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (of_kind(columns[i]) && k-- == 0) return i;
  }
  return columns.size();
}

// The number of column i among the columns of its kind.
template <bool (*of_kind)(const column&)>
constexpr std::size_t value_number(std::size_t i) {
  std::size_t k = 0;
  for (std::size_t before = 0; before < i; ++before) k += of_kind(columns[before]) ? 1 : 0;
  return k;
}

constexpr std::size_t short_values = count_of<fitting::is_short>();
constexpr std::size_t long_values = count_of<fitting::is_long>();
static_assert(long_values <= 4, "the long columns' last digits share one vector");

// What a lane holds: the printed value of column i, or 0 in an unused lane.
template <std::size_t i>
int32_t lane_value(const star_record& r) {
  if constexpr (i < columns.size()) {
    return printed_value<i>(r);
  } else {
    return 0;
  }
}

template <std::size_t vector>
text_words short_vector(const star_record& r) {
  constexpr auto column_of = column_of_value<fitting::is_short>;
  return short_texts(lane_value<column_of(4 * vector)>(r), lane_value<column_of(4 * vector + 1)>(r),
                     lane_value<column_of(4 * vector + 2)>(r),
                     lane_value<column_of(4 * vector + 3)>(r));
}

template <std::size_t lane>
long_value long_lane(const star_record& r) {
  return split_long(lane_value<column_of_value<fitting::is_long>(lane)>(r));
}

// --- Putting the words --------------------------------------------------------

void put_first(char* end, __m128i words) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(end - 8), words);
}

void put_second(char* end, __m128i words) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(end - 8), _mm_unpackhi_epi64(words, words));
}

void put_word(char* end, uint64_t word) { std::memcpy(end - 8, &word, 8); }

// The word of lane (0 to 3) of four texts.
template <std::size_t lane>
void put_lane(char* end, const text_words& texts) {
  const __m128i& words = lane < 2 ? texts.first_two : texts.last_two;
  if constexpr (lane % 2 == 0) {
    put_first(end, words);
  } else {
    put_second(end, words);
  }
}

}  // namespace

void put_fitting_columns_in_vectors(const star_record& r, char* start) {
  text_words shorts[(short_values + 3) / 4];
  [&]<std::size_t... vector>(std::index_sequence<vector...>) {
    ((shorts[vector] = short_vector<vector>(r)), ...);
  }
  (std::make_index_sequence<std::size(shorts)>());

  long_value longs[4];
  [&]<std::size_t... lane>(std::index_sequence<lane...>) {
    ((longs[lane] = long_lane<lane>(r)), ...);
  }
  (std::make_index_sequence<4>());
  __m128i lower =
      _mm_setr_epi32(static_cast<int>(longs[0].lower), static_cast<int>(longs[1].lower),
                     static_cast<int>(longs[2].lower), static_cast<int>(longs[3].lower));
  __m128i upper =
      _mm_setr_epi32(static_cast<int>(longs[0].upper), static_cast<int>(longs[1].upper),
                     static_cast<int>(longs[2].upper), static_cast<int>(longs[3].upper));
  __m128i negative =
      _mm_setr_epi32(-static_cast<int>(longs[0].negative), -static_cast<int>(longs[1].negative),
                     -static_cast<int>(longs[2].negative), -static_cast<int>(longs[3].negative));
  __m128i has_upper = _mm_cmpgt_epi32(upper, _mm_setzero_si128());
  text_words long_lowers = texts_of(lower, negative, has_upper);

  // The wide columns from the last to the first: each column's words start
  // before the column, and the columns to its left, written later, take
  // that room back. Then the byte columns.
  for_each_column_from_last([&](auto i) {
    constexpr column c = columns[i];
    char* end = start + column_end(i);
    if constexpr (fitting::is_short(c)) {
      constexpr std::size_t k = value_number<fitting::is_short>(i);
      put_lane<k % 4>(end, shorts[k / 4]);
    }
    if constexpr (fitting::is_long(c)) {
      constexpr std::size_t k = value_number<fitting::is_long>(i);
      put_lane<k>(end, long_lowers);
      put_word(end - 8, longs[k].upper_word);
    }
  });
  put_fitting_byte_columns(r, start);
}

#endif
