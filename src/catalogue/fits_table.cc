// The FITS file's cards and rows. Cards are 80 characters in the standard's
// fixed format: the keyword in 8 columns, "= ", then a number right-aligned
// to column 30 or a string in quotes from column 11, then the comment.
#include "catalogue/fits_table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "catalogue/fits_name_text.h"

namespace {

constexpr std::size_t card_size = 80;

// A name and a number after it, built by appending: the 32-bit mingw g++
// takes a literal put before a new string for an overlapping copy.
std::string numbered(std::string_view name, long long number) {
  std::string text(name);
  text += std::to_string(number);
  return text;
}

// The keyword and "= " take 10 columns, a value 20 (a string value of at
// most 18 characters between its quotes included), " / " 3.
constexpr std::size_t comment_room = card_size - 10 - 20 - 3;
constexpr std::size_t history_room = card_size - 8;

// A comment or a HISTORY text, checked when the program is compiled: one
// too long for its card stops the build instead of being cut off.
template <std::size_t room>
struct card_text {
  constexpr card_text() = default;
  // NOLINTNEXTLINE(google-explicit-constructor,hicpp-explicit-conversions): from literals
  consteval card_text(const char* literal) : text(literal) {
    if (text.size() > room) throw "a card's text longer than the card leaves room for";
  }
  std::string_view text;
};
using card_comment = card_text<comment_room>;

// Adds cards to a header.
class cards {
 public:
  void add(std::string_view text) {
    std::string card(text.substr(0, card_size));
    card.resize(card_size, ' ');
    text_ += card;
  }

  void number(std::string_view key, long long value, const card_comment& comment = {}) {
    std::string text = std::to_string(value);
    add(keyword(key) + std::string(20 - text.size(), ' ') + text + note(comment));
  }

  void logical(std::string_view key, bool value, const card_comment& comment = {}) {
    add(keyword(key) + std::string(19, ' ') + (value ? "T" : "F") + note(comment));
  }

  // A string of at least eight characters between its quotes; a quote in
  // it is doubled. A comment is for values of at most 18 characters.
  void string(std::string_view key, std::string_view value, const card_comment& comment = {}) {
    std::string quoted;
    for (char c : value) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    if (quoted.size() < 8) quoted.resize(8, ' ');
    std::string text = "'" + quoted + "'";
    if (text.size() < 20) text.resize(20, ' ');
    add(keyword(key) + text + note(comment));
  }

  void history(card_text<history_room> text) { add("HISTORY " + std::string(text.text)); }
  void comment(card_text<history_room> text) { add("COMMENT " + std::string(text.text)); }

  // The END card and blanks to the end of the block.
  std::string finish() {
    add("END");
    text_.resize((text_.size() + fits_block_size - 1) / fits_block_size * fits_block_size, ' ');
    return text_;
  }

 private:
  static std::string keyword(std::string_view key) {
    std::string text(key);
    text.resize(8, ' ');
    return text + "= ";
  }

  static std::string note(const card_comment& comment) {
    return comment.text.empty() ? std::string() : " / " + std::string(comment.text);
  }

  std::string text_;
};

constexpr std::string_view checksum_placeholder = "0000000000000000";

uint32_t ones_complement_sum(uint32_t a, uint32_t b) {
  uint64_t sum = uint64_t{a} + b;
  return static_cast<uint32_t>((sum & 0xFFFFFFFF) + (sum >> 32));
}

// Puts the HDU's checksum into its header, whose CHECKSUM card holds the
// placeholder: the encoded complement makes the sum of the whole HDU -0.
std::string with_checksum(std::string header, uint32_t data_sum) {
  fits_checksum sum;
  sum.add(reinterpret_cast<const unsigned char*>(header.data()), header.size());
  std::string text = fits_checksum_text(ones_complement_sum(sum.value(), data_sum));
  header.replace(header.find(checksum_placeholder), text.size(), text);
  return header;
}

void add_checksum_cards(cards& header, uint32_t data_sum) {
  header.string("CHECKSUM", checksum_placeholder, "HDU checksum");
  header.string("DATASUM", std::to_string(data_sum), "data unit checksum");
}

// What each column holds, for its TCOMMn card.
std::string column_comment(const column& c) {
  std::string field = numbered("field ", c.field);
  if (c.field == declination_field) return "declination in milliarcseconds (" + field + ")";
  if (c.field == right_ascension_field) {
    return field + " times the cosine of the declination, rounded";
  }
  switch (c.kind) {
    case field_kind::int32:
      return field + ", a 32-bit integer";
    case field_kind::int16:
      return field + ", a 16-bit integer";
    case field_kind::signed_byte:
      return field + ", a signed byte";
    case field_kind::offset_byte:
      return field + ", an offset byte: its stored value plus 127";
  }
  return field;
}

template <int bytes>
unsigned char* put_big_endian(unsigned char* out, int32_t value) {
  auto bits = static_cast<uint32_t>(value);
  for (int k = 0; k < bytes; ++k)
    out[k] = static_cast<unsigned char>(bits >> (8 * (bytes - 1 - k)));
  return out + bytes;
}

template <std::size_t... i>
void put_row(const star_record& r, unsigned char* out, std::index_sequence<i...> /*columns*/) {
  ((out = put_big_endian<fits_field_size(columns[i])>(out, printed_value<i>(r))), ...);
}

}  // namespace

void put_fits_row(const star_record& record, unsigned char* out) {
  put_row(record, out, std::make_index_sequence<columns.size()>());
}

void fits_checksum::add(const unsigned char* bytes, std::size_t size) {
  std::size_t at = 0;
  for (; at < size && phase_ != 0; ++at, phase_ = (phase_ + 1) % 4) {
    sum_ += uint64_t{bytes[at]} << (8 * (3 - phase_));
  }
  // Two words at a time: the 64-bit big-endian value of eight bytes holds
  // the first word above the second. Folded every so often, before the
  // sum could pass 64 bits.
  while (at + 8 <= size) {
    std::size_t end = size - at < (std::size_t{1} << 30) ? size : at + (std::size_t{1} << 30);
    for (; at + 8 <= end; at += 8) {
      uint64_t two;
      std::memcpy(&two, bytes + at, 8);
      two = __builtin_bswap64(two);
      sum_ += (two >> 32) + (two & 0xFFFFFFFF);
    }
    while (sum_ >> 32) sum_ = (sum_ & 0xFFFFFFFF) + (sum_ >> 32);
  }
  for (; at + 4 <= size; at += 4) {
    sum_ += uint64_t{bytes[at]} << 24 | uint64_t{bytes[at + 1]} << 16 |
            uint64_t{bytes[at + 2]} << 8 | bytes[at + 3];
  }
  for (; at < size; ++at, phase_ = (phase_ + 1) % 4) {
    sum_ += uint64_t{bytes[at]} << (8 * (3 - phase_));
  }
  // Folded now, so that no run of pieces can overflow the 64 bits.
  while (sum_ >> 32) sum_ = (sum_ & 0xFFFFFFFF) + (sum_ >> 32);
}

uint32_t fits_checksum::value() const { return static_cast<uint32_t>(sum_); }

// Each byte of the complement becomes four characters that add up to it
// above '0', moved off the punctuation between the digits and the letters;
// the 16 characters are turned one place right, as the card's value starts
// one byte before a word.
std::string fits_checksum_text(uint32_t sum) {
  constexpr unsigned char excluded[] = {0x3a, 0x3b, 0x3c, 0x3d, 0x3e, 0x3f, 0x40,
                                        0x5b, 0x5c, 0x5d, 0x5e, 0x5f, 0x60};
  uint32_t value = ~sum;
  char ascii[16];
  for (int i = 0; i < 4; ++i) {
    int byte = static_cast<int>((value >> (8 * (3 - i))) & 0xFF);
    int quotient = byte / 4 + '0';
    int ch[4] = {quotient + byte % 4, quotient, quotient, quotient};
    for (bool moved = true; moved;) {
      moved = false;
      for (unsigned char bad : excluded) {
        for (int j = 0; j < 4; j += 2) {
          if (ch[j] == bad || ch[j + 1] == bad) {
            ++ch[j];
            --ch[j + 1];
            moved = true;
          }
        }
      }
    }
    for (int j = 0; j < 4; ++j) ascii[4 * j + i] = static_cast<char>(ch[j]);
  }
  std::string text(16, ' ');
  for (int i = 0; i < 16; ++i) text[static_cast<std::size_t>(i)] = ascii[(i + 15) % 16];
  return text;
}

std::string fits_primary_header() {
  cards header;
  header.logical("SIMPLE", true, "conforms to the FITS standard");
  header.number("BITPIX", 8);
  header.number("NAXIS", 0, "no data: the stars are in the next HDU");
  header.logical("EXTEND", true);
  add_checksum_cards(header, 0);
  return with_checksum(header.finish(), 0);
}

namespace {

// The cards of the star columns, from the first column number on.
void add_star_columns(cards& header, int first, const column_names& names) {
  for (const column& c : columns) {
    int n = first + c.field - 1;
    auto at = static_cast<std::size_t>(c.field - 1);
    header.string(numbered("TTYPE", n), names.name[at]);
    header.string(numbered("TFORM", n), fits_field_size(c) == 4 ? "1J" : "1I");
    if (!names.unit[at].empty()) header.string(numbered("TUNIT", n), names.unit[at]);
    header.string(numbered("TCOMM", n), column_comment(c));
  }
}

void add_table_start(cards& header, std::size_t row_size, uint64_t rows,
                     const card_comment& what_rows, std::size_t fields) {
  header.string("XTENSION", "BINTABLE", "binary table");
  header.number("BITPIX", 8);
  header.number("NAXIS", 2);
  header.number("NAXIS1", static_cast<long long>(row_size), "bytes in a row");
  header.number("NAXIS2", static_cast<long long>(rows), what_rows);
  header.number("PCOUNT", 0);
  header.number("GCOUNT", 1);
  header.number("TFIELDS", static_cast<long long>(fields));
}

void add_history(cards& header) {
  header.history("F12 is field 12 times the cosine of the declination: F2 times the");
  header.history("64-bit-significand number nearest pi/180, divided by 3600000, each");
  header.history("step in x87 extended precision (64-bit significand, rounding to");
  header.history("nearest), then rounded to a double; its cosine by the x87 FCOS");
  header.history("instruction; the product rounded to the nearest integer, ties to");
  header.history("even, of which the low 32 bits are kept.");
}

void put_big_endian_64(unsigned char* out, uint64_t value) {
  for (int k = 0; k < 8; ++k) out[k] = static_cast<unsigned char>(value >> (8 * (7 - k)));
}

const char* fits_form(derived_kind kind) {
  switch (kind) {
    case derived_kind::int32:
      return "1J";
    case derived_kind::int64:
      return "1K";
    case derived_kind::float64:
      return "1D";
  }
  return "";
}

// The cards of the derived columns the rows have at the place, numbered
// on from n.
void add_derived_columns(cards& header, derived_place place, bool many_zones, bool sky, int& n) {
  for (const derived_column& c : derived_columns) {
    if (c.place != place || !is_present(c, many_zones, sky)) continue;
    header.string(numbered("TTYPE", ++n), c.name);
    header.string(numbered("TFORM", n), fits_form(c.kind));
    if (*c.unit != '\0') header.string(numbered("TUNIT", n), c.unit);
    if (c.has_null) header.number(numbered("TNULL", n), c.null);
    header.string(numbered("TCOMM", n), c.comment);
  }
}

// The table's start and every column's cards: the derived columns before
// the star columns, these, then those after them.
void add_columns(cards& header, bool many_zones, uint64_t rows, const column_names& names) {
  const bool sky = names.has_sky_columns();
  int fields = static_cast<int>(columns.size());
  for (const derived_column& c : derived_columns) fields += is_present(c, many_zones, sky) ? 1 : 0;
  add_table_start(header, fits_row_size_with(many_zones, sky), rows, "stars",
                  static_cast<std::size_t>(fields));
  int n = 0;
  add_derived_columns(header, derived_place::before_fields, many_zones, sky, n);
  add_star_columns(header, n + 1, names);
  n += static_cast<int>(columns.size());
  add_derived_columns(header, derived_place::after_fields, many_zones, sky, n);
}

// Each line of a statement fits its COMMENT card.
static_assert(std::ranges::all_of(derived_columns, [](const derived_column& c) {
  return std::ranges::all_of(c.statement,
                             [](std::string_view line) { return line.size() <= history_room; });
}));

// What the header says of the derived columns the rows have.
void add_statements(cards& header, bool many_zones, const column_names& names) {
  for (const derived_column& c : derived_columns) {
    if (!is_present(c, many_zones, names.has_sky_columns())) continue;
    for (const char* line : c.statement) header.add("COMMENT " + std::string(line));
  }
}
}  // namespace

std::string fits_table_header(int32_t zone, uint64_t rows, uint32_t data_sum,
                              const column_names& names) {
  cards header;
  add_columns(header, false, rows, names);
  header.string("EXTNAME", "ZONE");
  header.number("ZONE", zone, "zone number");
  add_history(header);
  add_statements(header, false, names);
  add_checksum_cards(header, data_sum);
  return with_checksum(header.finish(), data_sum);
}

std::string fits_catalogue_header(uint64_t rows, uint32_t data_sum, const column_names& names,
                                  row_order order) {
  cards header;
  add_columns(header, true, rows, names);
  header.string("EXTNAME", "CATALOGUE");
  if (order == row_order::sky) header.string("ROWORDER", "HPX29", "rows ascending by HPX29");
  add_history(header);
  add_statements(header, true, names);
  add_checksum_cards(header, data_sum);
  return with_checksum(header.finish(), data_sum);
}

std::size_t zone_index_row_size(std::size_t name_room) { return 4 + 8 + 8 + name_room + 8; }

std::string fits_zone_index(const std::vector<zone_index_entry>& zones, row_order order) {
  // The names as FITS text, the column as wide as the longest.
  std::vector<std::string> names;
  names.reserve(zones.size());
  std::size_t room = 1;
  for (const zone_index_entry& entry : zones) {
    room = std::max(room, names.emplace_back(fits_name_text(entry.zone_file)).size());
  }
  std::size_t row_size = zone_index_row_size(room);
  std::string data(zones.size() * row_size, '\0');
  auto* out = reinterpret_cast<unsigned char*>(data.data());
  for (std::size_t place = 0; place < zones.size(); ++place) {
    const zone_index_entry& entry = zones[place];
    out = put_big_endian<4>(out, entry.zone);
    put_big_endian_64(out, entry.first_row);
    put_big_endian_64(out + 8, entry.rows);
    // A name shorter than the column is ended by a zero byte, as FITS
    // strings are.
    std::copy(names[place].begin(), names[place].end(), out + 16);
    put_big_endian_64(out + 16 + room, entry.zone_file_size);
    out += row_size - 4;
  }
  data.resize(data.size() + fits_padding(data.size()), '\0');
  fits_checksum sum;
  sum.add(reinterpret_cast<const unsigned char*>(data.data()), data.size());

  cards header;
  add_table_start(header, row_size, zones.size(), "zones", 5);
  struct index_column {
    const char* name;
    std::string form;
    const char* unit;  // "" for none
    const char* comment;
  };
  const index_column index_columns[] = {
      {"ZONE", "1J", "", "the zone number"},
      {"FIRST_ROW", "1K", "", "its first row in CATALOGUE, from 1"},
      {"ROWS", "1K", "", "its rows in CATALOGUE"},
      {"ZONE_FILE", std::to_string(room) + "A", "", "its zone file as listed, escaped (COMMENT)"},
      {"ZONE_FILE_SIZE", "1K", "byte", "the bytes read from its zone file"},
  };
  int number = 0;
  for (const index_column& column : index_columns) {
    std::string n = std::to_string(++number);
    header.string("TTYPE" + n, column.name);
    header.string("TFORM" + n, column.form);
    if (*column.unit != '\0') header.string("TUNIT" + n, column.unit);
    header.string("TCOMM" + n, column.comment);
    if (order == row_order::sky && number == 2) header.number("TNULL2", 0, "spread: see ZONE");
  }
  header.string("EXTNAME", "ZONES");
  header.comment("ZONE_FILE holds each byte of the name outside 0x20-0x7E as \\xHH (two");
  header.comment("upper-case hexadecimal digits) and a backslash as \\\\.");
  add_checksum_cards(header, sum.value());
  return with_checksum(header.finish(), sum.value()) + data;
}

void fits_checksum::add_sum(uint32_t sum) {
  sum_ += sum;
  while (sum_ >> 32) sum_ = (sum_ & 0xFFFFFFFF) + (sum_ >> 32);
}

std::size_t fits_padding(uint64_t data_bytes) {
  return static_cast<std::size_t>((fits_block_size - data_bytes % fits_block_size) %
                                  fits_block_size);
}

std::string fits_healpix_index(int order, uint64_t no_pixel,
                               const std::vector<uint64_t>& rows_per_pixel) {
  std::string data(rows_per_pixel.size() * 16, '\0');
  auto* out = reinterpret_cast<unsigned char*>(data.data());
  uint64_t first = no_pixel + 1;
  for (uint64_t rows : rows_per_pixel) {
    put_big_endian_64(out, first);
    put_big_endian_64(out + 8, rows);
    out += 16;
    first += rows;
  }
  data.resize(data.size() + fits_padding(data.size()), '\0');
  fits_checksum sum;
  sum.add(reinterpret_cast<const unsigned char*>(data.data()), data.size());

  cards header;
  add_table_start(header, 16, rows_per_pixel.size(), "pixels", 2);
  header.string("TTYPE1", "FIRST_ROW");
  header.string("TFORM1", "1K");
  header.string("TCOMM1", "the pixel's first row in CATALOGUE, from 1");
  header.string("TTYPE2", "ROWS");
  header.string("TFORM2", "1K");
  header.string("TCOMM2", "its rows in CATALOGUE");
  header.string("EXTNAME", "HEALPIX");
  header.string("PIXTYPE", "HEALPIX", "HEALPix pixels");
  header.string("ORDERING", "NESTED", "nested numbering");
  header.string("INDXSCHM", "IMPLICIT", "row p+1: pixel p");
  header.number("HPXORDER", order, "the order K of the pixels");
  header.number("NSIDE", 1LL << order, "2^K");
  header.number("NOPIXEL", static_cast<long long>(no_pixel), "rows first, HPX29 -1");
  header.comment("Row p+1 is pixel p at order K, p = HPX29 >> 2(29-K): its rows are");
  header.comment("CATALOGUE's FIRST_ROW to FIRST_ROW + ROWS - 1, ROWS 0 when empty.");
  add_checksum_cards(header, sum.value());
  return with_checksum(header.finish(), sum.value()) + data;
}

catalogue_layout catalogue_layout_of(uint64_t rows, const column_names& names, row_order order) {
  uint64_t header_size = fits_catalogue_header(0, 0, names, order).size();
  uint64_t data_at = fits_block_size + header_size;
  uint64_t data = rows * fits_row_size_of(true, names);
  return {fits_block_size, data_at, data_at + data + fits_padding(data)};
}
