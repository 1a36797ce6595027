// The values go one after another, each written where the one before
// ended: no allocation, no locale, no printf.
#include "catalogue/csv_line.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "catalogue/byte_text.h"
#include "catalogue/decimal.h"
#include "catalogue/magnitude.h"

namespace {

// The value at out; the place after it.
char* put_value(char* out, int32_t value) {
  uint32_t magnitude = magnitude_of(value);
  *out = '-';
  out += value < 0 ? 1 : 0;
  int digits = decimal_digits(magnitude);
  put_digits_before(out + digits, magnitude);
  return out + digits;
}

// The texts of the byte columns' values, left-aligned, found by the stored
// byte: four characters, of which the first length count, put whole and
// the place moved by the length, with no branch on the data.
struct left_text {
  char characters[4];
  uint32_t length;
};

struct left_byte_texts {
  left_text offset_byte[256];
  left_text signed_byte[256];
};

constexpr left_text left_aligned(const byte_text& right) {
  left_text text{};
  uint32_t blanks = 0;
  while (blanks < 3 && right.characters[blanks] == ' ') ++blanks;
  for (uint32_t k = 0; k < 4; ++k)
    text.characters[k] = k + blanks < 4 ? right.characters[k + blanks] : ' ';
  text.length = 4 - blanks;
  return text;
}

constexpr left_byte_texts make_left_byte_texts() {
  left_byte_texts table{};
  for (int byte = 0; byte < 256; ++byte) {
    table.offset_byte[byte] = left_aligned(byte_texts.offset_byte[byte]);
    table.signed_byte[byte] = left_aligned(byte_texts.signed_byte[byte]);
  }
  return table;
}

constexpr left_byte_texts left_byte_text_table = make_left_byte_texts();

char* put_text(char* out, const left_text& text) {
  std::memcpy(out, text.characters, 4);
  return out + text.length;
}

// Column i's value at out; the place after it.
template <std::size_t i>
char* put_column_value(const star_record& r, char* out) {
  constexpr field_kind kind = columns[i].kind;
  if constexpr (kind == field_kind::offset_byte) {
    return put_text(out,
                    left_byte_text_table.offset_byte[static_cast<uint8_t>(stored_value<i>(r))]);
  } else if constexpr (kind == field_kind::signed_byte) {
    return put_text(out,
                    left_byte_text_table.signed_byte[static_cast<uint8_t>(stored_value<i>(r))]);
  } else {
    return put_value(out, printed_value<i>(r));
  }
}

template <std::size_t... i>
std::size_t put_values(const star_record& r, char* start, std::index_sequence<i...> /*columns*/) {
  char* out = start;
  ((out = put_column_value<i>(r, out), *out = ',', out += i + 1 < sizeof...(i) ? 1 : 0), ...);
  return static_cast<std::size_t>(out - start);
}

}  // namespace

csv_line format_csv_line(const star_record& record) {
  csv_line line;
  line.length = put_values(record, line.text, std::make_index_sequence<columns.size()>());
  return line;
}

namespace {

// The names of the derived columns the lines have at the place, each with
// a comma after it.
std::string derived_names(derived_place place, bool many_zones, const column_names& names) {
  std::string listed;
  for (const derived_column& c : derived_columns) {
    if (c.place != place || !is_present(c, many_zones, names.has_sky_columns())) continue;
    listed += c.name;
    listed += ',';
  }
  return listed;
}

std::string header_of(bool many_zones, const column_names& names) {
  std::string header = derived_names(derived_place::before_fields, many_zones, names);
  for (std::size_t at = 0; at < names.name.size(); ++at) {
    if (at > 0) header += ',';
    header += names.name[at];
  }
  std::string after = derived_names(derived_place::after_fields, many_zones, names);
  if (!after.empty()) header += ',' + after.substr(0, after.size() - 1);
  return header;
}

}  // namespace

std::string csv_header(const column_names& names) { return header_of(false, names); }

std::string catalogue_csv_header(const column_names& names) { return header_of(true, names); }
