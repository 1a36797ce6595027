// The columns of a fitting line in SSE2 vectors. The eleven values wider
// than a byte have their digits made together, four values to a vector,
// by multiplying instead of dividing and with no table; the byte columns
// come from their table of texts. Each value's text is one 8-byte word,
// right-aligned, put from the last column to the first.
//
// A value of 9 to 11 characters (columns 1, 2 and 18) is its last eight
// digits in a word made with the others, and before it a word of the
// digits above them, from a small table.
#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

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
};

long_value split_long(int32_t value) {
  uint32_t magnitude = magnitude_of(value);
  uint32_t upper = magnitude / 100000000;
  // The minus goes in the upper word unless the last eight digits have a
  // blank before them to take it.
  int sign_above = value <= -10000000 ? 1 : 0;
  return {upper, magnitude - upper * 100000000, upper_words.word[sign_above][upper]};
}

// --- Putting the words --------------------------------------------------------

void put_first(char* end, __m128i words) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(end - 8), words);
}

void put_second(char* end, __m128i words) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(end - 8), _mm_unpackhi_epi64(words, words));
}

void put_word(char* end, uint64_t word) { std::memcpy(end - 8, &word, 8); }

}  // namespace

void put_fitting_columns_in_vectors(const star_record& r, char* start) {
  text_words f3_to_f12 = short_texts(r.f3, r.f10, r.f11, r.f12);
  text_words f13_to_f21 = short_texts(r.f13, r.f19, r.f20, r.f21);
  long_value f1 = split_long(r.f1);
  long_value f2 = split_long(r.f2);
  long_value f18 = split_long(r.f18);
  __m128i values = _mm_setr_epi32(r.f1, r.f2, r.f18, 0);
  __m128i lower = _mm_setr_epi32(static_cast<int>(f1.lower), static_cast<int>(f2.lower),
                                 static_cast<int>(f18.lower), 0);
  __m128i upper = _mm_setr_epi32(static_cast<int>(f1.upper), static_cast<int>(f2.upper),
                                 static_cast<int>(f18.upper), 0);
  __m128i has_upper = _mm_cmpgt_epi32(upper, _mm_setzero_si128());
  text_words long_lowers = texts_of(lower, _mm_srai_epi32(values, 31), has_upper);

  // The wide columns from the last to the first: each column's words start
  // before the column, and the columns to its left, written later, take
  // that room back. Then the byte columns.
  put_second(start + 117, f13_to_f21.last_two);
  put_first(start + 111, f13_to_f21.last_two);
  put_second(start + 105, f13_to_f21.first_two);
  put_first(start + 99, long_lowers.last_two);
  put_word(start + 91, f18.upper_word);
  put_first(start + 72, f13_to_f21.first_two);
  put_second(start + 66, f3_to_f12.last_two);
  put_first(start + 58, f3_to_f12.last_two);
  put_second(start + 52, f3_to_f12.first_two);
  put_first(start + 26, f3_to_f12.first_two);
  put_second(start + 21, long_lowers.first_two);
  put_word(start + 13, f2.upper_word);
  put_first(start + 10, long_lowers.first_two);
  put_word(start + 2, f1.upper_word);
  put_fitting_byte_columns(r, start);
}

#endif
