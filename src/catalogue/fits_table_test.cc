#include "catalogue/fits_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/correction.h"
#include "catalogue/worked_example.h"

namespace {

uint32_t checksum_of(const std::string& bytes, uint32_t more = 0) {
  fits_checksum sum;
  sum.add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  uint64_t total = uint64_t{sum.value()} + more;
  return static_cast<uint32_t>((total & 0xFFFFFFFF) + (total >> 32));
}

std::vector<std::string> cards_of(const std::string& header) {
  std::vector<std::string> cards;
  for (std::size_t at = 0; at < header.size(); at += 80) cards.push_back(header.substr(at, 80));
  return cards;
}

std::string card_starting(const std::string& header, const std::string& key) {
  for (const std::string& card : cards_of(header)) {
    if (card.compare(0, key.size(), key) == 0) return card;
  }
  return {};
}

// With its CHECKSUM card in place, an HDU's words add up to -0 (all ones).
TEST(FitsTable, EachHeaderMakesItsHduSumMinusZero) {
  std::string primary = fits_primary_header();
  ASSERT_EQ(primary.size(), fits_block_size);
  EXPECT_EQ(checksum_of(primary), 0xFFFFFFFFu);
  EXPECT_EQ(primary.substr(0, 30), "SIMPLE  =                    T");
  EXPECT_EQ(card_starting(primary, "DATASUM").substr(0, 20), "DATASUM = '0       '");

  for (uint32_t data_sum : {0u, 1u, 0x12345678u, 0xFFFFFFFEu}) {
    std::string table = fits_table_header(7, 1523, data_sum);
    EXPECT_EQ(checksum_of(table, data_sum), 0xFFFFFFFFu) << data_sum;
    std::string quoted = "'";
    quoted += std::to_string(data_sum);
    EXPECT_NE(card_starting(table, "DATASUM").find(quoted), std::string::npos);
  }
}

TEST(FitsTable, TableHeaderKeepsItsSizeAndSaysWhatItHolds) {
  std::string few = fits_table_header(7, 0, 0);
  std::string many = fits_table_header(7, 97612893, 0);
  EXPECT_EQ(few.size() % fits_block_size, 0u);
  EXPECT_EQ(few.size(), many.size());
  EXPECT_EQ(card_starting(many, "NAXIS2"),
            std::string("NAXIS2  =             97612893 / stars") + std::string(42, ' '));
  EXPECT_EQ(card_starting(few, "XTENSION").substr(0, 20), "XTENSION= 'BINTABLE'");
  EXPECT_EQ(card_starting(few, "NAXIS1").substr(0, 30), "NAXIS1  =                   56");
  EXPECT_EQ(card_starting(few, "TFORM1 ").substr(0, 20), "TFORM1  = '1J      '");
  EXPECT_EQ(card_starting(few, "TFORM3 ").substr(0, 20), "TFORM3  = '1I      '");
  EXPECT_EQ(card_starting(few, "TFORM4 ").substr(0, 20), "TFORM4  = '1I      '");
  EXPECT_EQ(card_starting(few, "TTYPE23").substr(0, 20), "TTYPE23 = 'F23     '");
  EXPECT_EQ(card_starting(few, "TUNIT2 ").substr(0, 20), "TUNIT2  = 'mas     '");
  // No display format: readers carry one over to values derived from a
  // column, where an integer format fails, and print too narrow a field
  // as stars.
  EXPECT_EQ(few.find("TDISP"), std::string::npos);
  EXPECT_EQ(card_starting(few, "EXTNAME").substr(0, 20), "EXTNAME = 'ZONE    '");
  EXPECT_EQ(card_starting(few, "ZONE   ").substr(0, 30), "ZONE    =                    7");
  EXPECT_EQ(cards_of(few).back(), std::string(80, ' '));
  for (const std::string& card : cards_of(few)) {
    for (char c : card) ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << card;
  }
}

// Every column named and with a unit, as a description may have them:
// the header grows by a block, the same for every row count, and the
// layout of a catalogue table follows it.
TEST(FitsTable, HeadersCallTheColumnsAsTheNamesSay) {
  column_names names = default_column_names();
  std::string longest(68, 'n');
  longest[0] = 'L';
  for (std::size_t at = 0; at < columns.size(); ++at) {
    // Appended: g++ 12's -Wrestrict takes "C" + ... for an overlapping
    // copy in the Windows builds.
    names.name[at] = std::string(1, 'C').append(std::to_string(at + 1));
    names.unit[at] = std::string(1, 'u').append(std::to_string(at + 1));
  }
  names.name[4] = longest;
  names.unit[4] = longest;
  names.unit[1].clear();

  std::string zone = fits_table_header(7, 0, 0, names);
  EXPECT_EQ(zone.size(), fits_table_header(7, 97612893, 0, names).size());
  EXPECT_GT(zone.size(), fits_table_header(7, 0, 0).size());
  std::string catalogue = fits_catalogue_header(0, 0, names);
  EXPECT_EQ(catalogue.size(), fits_catalogue_header(97612893, 0, names).size());
  EXPECT_EQ(catalogue_layout_of(10, names).data_at, fits_block_size + catalogue.size());
  EXPECT_EQ(checksum_of(zone), 0xFFFFFFFFu);

  // The catalogue's star columns come after its derived ones.
  EXPECT_EQ(card_starting(zone, "TTYPE1 ").substr(0, 20), "TTYPE1  = 'C1      '");
  EXPECT_EQ(card_starting(zone, "TUNIT1 ").substr(0, 20), "TUNIT1  = 'u1      '");
  auto key = [](const char* name, std::size_t column) {
    constexpr auto before = std::ranges::count_if(derived_columns, [](const derived_column& c) {
      return c.place == derived_place::before_fields && is_present(c, true, false);
    });
    std::string text = name + std::to_string(column + static_cast<std::size_t>(before));
    text.resize(8, ' ');
    return text;
  };
  EXPECT_EQ(card_starting(catalogue, key("TTYPE", 1)).substr(8, 12), "= 'C1      '");
  EXPECT_EQ(card_starting(catalogue, key("TUNIT", 1)).substr(8, 12), "= 'u1      '");
  EXPECT_EQ(card_starting(catalogue, key("TTYPE", 23)).substr(8, 12), "= 'C23     '");
  EXPECT_EQ(card_starting(zone, "TTYPE5 "), "TTYPE5  = '" + longest + "'");
  EXPECT_EQ(card_starting(zone, "TUNIT5 "), "TUNIT5  = '" + longest + "'");
  EXPECT_EQ(card_starting(zone, "TTYPE23").substr(0, 20), "TTYPE23 = 'C23     '");
  EXPECT_EQ(card_starting(zone, "TUNIT23").substr(0, 20), "TUNIT23 = 'u23     '");
  EXPECT_EQ(card_starting(zone, "TUNIT2 "), "");  // no unit, no card
  EXPECT_EQ(card_starting(zone, "TFORM2 ").substr(0, 20), "TFORM2  = '1J      '");
}

// With the roles ra and dec, RA, DEC and HPX29 follow the star columns of
// both tables, HPX29 null at -1, and the header says how HPX29 is made;
// without them, no header has them.
TEST(FitsTable, SkyColumnsFollowTheStarColumnsWithTheRoles) {
  column_names sky = default_column_names();
  sky.ra_field = 12;
  sky.dec_field = 2;
  struct header_case {
    std::string header;
    int first;  // RA's column number
    const char* row_bytes;
  };
  const header_case cases[] = {
      {fits_table_header(7, 0, 0, sky), 24, "80"},
      {fits_catalogue_header(0, 0, sky), 25, "84"},
  };
  for (const header_case& c : cases) {
    auto card = [&](const char* key, int column) {
      std::string text = key + std::to_string(column);
      text.resize(8, ' ');
      std::string whole = card_starting(c.header, text);
      return whole.substr(0, whole.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(c.header.size() % fits_block_size, 0u);
    EXPECT_EQ(checksum_of(c.header), 0xFFFFFFFFu);
    EXPECT_EQ(card_starting(c.header, "NAXIS1 ").substr(0, 30),
              "NAXIS1  = " + std::string(20 - std::strlen(c.row_bytes), ' ') + c.row_bytes);
    EXPECT_EQ(card_starting(c.header, "TFIELDS").substr(28, 2), std::to_string(c.first + 2));
    const int n = c.first;
    EXPECT_EQ(card("TTYPE", n), "TTYPE" + std::to_string(n) + " = 'RA      '");
    EXPECT_EQ(card("TFORM", n), "TFORM" + std::to_string(n) + " = '1D      '");
    EXPECT_EQ(card("TUNIT", n), "TUNIT" + std::to_string(n) + " = 'deg     '");
    EXPECT_EQ(card("TTYPE", n + 1), "TTYPE" + std::to_string(n + 1) + " = 'DEC     '");
    EXPECT_EQ(card("TFORM", n + 1), "TFORM" + std::to_string(n + 1) + " = '1D      '");
    EXPECT_EQ(card("TUNIT", n + 1), "TUNIT" + std::to_string(n + 1) + " = 'deg     '");
    EXPECT_EQ(card("TTYPE", n + 2), "TTYPE" + std::to_string(n + 2) + " = 'HPX29   '");
    EXPECT_EQ(card("TFORM", n + 2), "TFORM" + std::to_string(n + 2) + " = '1K      '");
    EXPECT_EQ(card("TNULL", n + 2), "TNULL" + std::to_string(n + 2) + " =                   -1");
    EXPECT_EQ(card("TUNIT", n + 2), "");
    EXPECT_EQ(card("TNULL", n), "");
    EXPECT_NE(card("TCOMM", n), "");
    for (const char* line : healpix_statement) {
      EXPECT_NE(c.header.find("COMMENT " + std::string(line)), std::string::npos) << line;
    }
  }
  for (const std::string& plain :
       {fits_table_header(7, 0, 0), fits_catalogue_header(0, 0, default_column_names())}) {
    EXPECT_EQ(plain.find("HPX29"), std::string::npos);
  }
  EXPECT_EQ(catalogue_layout_of(10, sky).index_at - catalogue_layout_of(10, sky).data_at,
            fits_block_size);  // 840 bytes of rows, padded
}

// A value cut off at the card's end loses its closing quote or its last
// digits; comments are checked as the program is compiled.
TEST(FitsTable, EveryCardHoldsItsWholeValue) {
  std::string headers = fits_primary_header() + fits_table_header(INT32_MIN, INT64_MAX, ~0u) +
                        fits_table_header(0, 0, 0);
  for (const std::string& card : cards_of(headers)) {
    if (card.compare(8, 2, "= ") != 0) continue;  // HISTORY, END, blanks
    std::string value = card.substr(10);
    if (value[0] == '\'') {
      std::size_t close = value.find("' ", 1);
      ASSERT_NE(close, std::string::npos) << card;
      EXPECT_GE(close, 9u) << "a string value of fewer than 8 characters: " << card;
    } else {
      std::size_t end = value.find_last_not_of(' ', 19);
      ASSERT_EQ(end, 19u) << "a value not right-aligned to column 30: " << card;
      EXPECT_TRUE(value.find_first_not_of(' ', 20) == std::string::npos ||
                  value.compare(20, 3, " / ") == 0)
          << card;
    }
  }
  EXPECT_NE(headers.find("NAXIS2  =  9223372036854775807 / stars"), std::string::npos);
  EXPECT_NE(headers.find("ZONE    =          -2147483648 / zone number"), std::string::npos);
}

// Known encodings: the complement of the sum, four characters for each of
// its bytes, none of them punctuation.
TEST(FitsTable, ChecksumTextIsAlphanumeric) {
  for (uint32_t sum : {0u, 1u, 0xFFFFFFFFu, 0x80000000u, 0x3A3B3C3Du, 0xDEADBEEFu}) {
    std::string text = fits_checksum_text(sum);
    ASSERT_EQ(text.size(), 16u);
    for (char c : text) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << text;
  }
}

TEST(FitsTable, RowHoldsThePrintedValuesBigEndian) {
  star_record record = decode_star_record(worked_example_record);
  correct_star_record(record);
  unsigned char row[fits_row_size];
  put_fits_row(record, row);
  const unsigned char expected[fits_row_size] = {
      0x00, 0x12, 0xD6, 0x87,  // 1234567
      0x09, 0xA7, 0xEC, 0x80,  // 162000000
      0x05, 0xDC,              // 1500
      0x00, 0x64,              // 100: the offset byte -27 plus 127
      0x00, 0x7F,              // 127
      0xFF, 0xFB,              // -5
      0x00, 0x00,              // 0
      0x00, 0x0C,              // 12
      0x00, 0x00,              // 0
      0xFF, 0x06,              // -250
      0x00, 0x1E,              // 30
      0x00, 0x00, 0x1B, 0x9F,  // 7071, corrected
      0x00, 0x00, 0x00, 0x2A,  // 42
      0x00, 0x80,              // 128
      0xFF, 0xFF,              // -1
      0x00, 0xFE,              // 254
      0x00, 0x1B,              // 27
      0xFF, 0x8B, 0x34, 0x4F,  // -7654321
      0x00, 0x00,              // 0
      0xFF, 0xFF,              // -1
      0x7F, 0xFF,              // 32767
      0x00, 0xB1,              // 177
      0x00, 0x4D,              // 77
  };
  EXPECT_EQ(std::string(row, row + fits_row_size), std::string(expected, expected + fits_row_size));
}

// A sum taken over pieces that start anywhere in a word is the sum of the
// whole.
TEST(FitsTable, ChecksumOfPiecesIsTheChecksumOfTheWhole) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 37 + 11);
  fits_checksum pieces;
  std::size_t at = 0;
  for (std::size_t piece : {1, 2, 3, 58, 7, 116, 5}) {
    pieces.add(reinterpret_cast<const unsigned char*>(bytes.data()) + at, piece);
    at += piece;
  }
  pieces.add(reinterpret_cast<const unsigned char*>(bytes.data()) + at, bytes.size() - at);
  EXPECT_EQ(pieces.value(), checksum_of(bytes));
}

}  // namespace

namespace {

// Past 4 GiB of rows (and 2 GiB, where a 32-bit long would stop), every
// place in the table is counted in 64 bits: 80 million rows of 60 bytes.
TEST(FitsTable, CatalogueLayoutPastFourGibibytes) {
  const uint64_t rows = 80'000'000;
  catalogue_layout layout = catalogue_layout_of(rows);
  uint64_t header = fits_catalogue_header(0, 0).size();
  EXPECT_EQ(layout.header_at, fits_block_size);
  EXPECT_EQ(layout.data_at, fits_block_size + header);
  uint64_t data = rows * catalogue_row_size;  // 4,800,000,000
  ASSERT_GT(data, uint64_t{1} << 32);
  EXPECT_EQ(layout.index_at, layout.data_at + data + (2880 - data % 2880) % 2880);
  EXPECT_EQ(layout.index_at % fits_block_size, 0u);
  EXPECT_EQ(fits_catalogue_header(rows, 0).size(), header);
  EXPECT_EQ(card_starting(fits_catalogue_header(rows, 0), "NAXIS2").substr(0, 30),
            "NAXIS2  =             80000000");
}

// The index of zones sums to -0 with its checksum, and points at each
// zone's rows as FITS counts them. Its names are FITS text, the column as
// wide as the longest escaped one (the second name is the shorter as
// bytes), and a comment says how they are escaped.
TEST(FitsTable, ZoneIndexSaysWhereEachZoneIs) {
  std::vector<zone_index_entry> zones = {{7, 1, 3, "zones/z007", 132},
                                         {9, 4, 5'000'000'000, "\xC3\xB6/z9", 220'000'000'000}};
  std::string hdu = fits_zone_index(zones);
  ASSERT_EQ(hdu.size() % fits_block_size, 0u);
  EXPECT_EQ(checksum_of(hdu), 0xFFFFFFFFu);
  EXPECT_EQ(card_starting(hdu, "EXTNAME").substr(0, 20), "EXTNAME = 'ZONES   '");
  EXPECT_EQ(card_starting(hdu, "NAXIS1").substr(0, 30), "NAXIS1  =                   39");
  EXPECT_EQ(card_starting(hdu, "TFORM4 ").substr(0, 20), "TFORM4  = '11A     '");
  EXPECT_EQ(card_starting(hdu, "COMMENT ZONE_FILE").substr(0, 71),
            "COMMENT ZONE_FILE holds each byte of the name outside 0x20-0x7E as \\xHH");
  std::size_t data = hdu.find("END" + std::string(77, ' '));
  data = (data / fits_block_size + 1) * fits_block_size;
  std::string second = hdu.substr(data + 39, 39);
  EXPECT_EQ(second.substr(0, 4), std::string("\0\0\0\x09", 4));
  EXPECT_EQ(second.substr(12, 8), std::string("\0\0\0\x01\x2a\x05\xf2\0", 8));  // 5e9 rows
  EXPECT_EQ(second.substr(20, 11), "\\xC3\\xB6/z9");
  EXPECT_EQ(hdu.substr(data + 20, 11), std::string("zones/z007\0", 11));
}

// In sky order, the header says so, keeping the layout's own sizes, and
// FIRST_ROW in ZONES is null; zone order is as it always was.
TEST(FitsTable, SkyOrderIsSaidInTheCatalogueAndTheZones) {
  std::string zone_order = fits_catalogue_header(5, 0);
  std::string sky = fits_catalogue_header(5, 0, default_column_names(), row_order::sky);
  EXPECT_EQ(card_starting(zone_order, "ROWORDER"), "");
  EXPECT_EQ(card_starting(sky, "ROWORDER").substr(0, 20), "ROWORDER= 'HPX29   '");
  EXPECT_EQ(checksum_of(sky), 0xFFFFFFFFu);
  EXPECT_EQ(catalogue_layout_of(5, default_column_names(), row_order::sky).data_at,
            fits_block_size + sky.size());
  std::vector<zone_index_entry> zones = {{7, 0, 3, "z007", 132}};
  EXPECT_EQ(card_starting(fits_zone_index(zones), "TNULL2"), "");
  EXPECT_EQ(card_starting(fits_zone_index(zones, row_order::sky), "TNULL2").substr(0, 30),
            "TNULL2  =                    0");
}

TEST(FitsTable, HealpixOrderKeepsSixtyFourRowsAPixel) {
  struct order_case {
    uint64_t rows;
    int order;
  };
  const order_case cases[] = {{0, 0},     {767, 0},      {3071, 0},     {3072, 1},      {12287, 1},
                              {12288, 2}, {12582911, 6}, {12582912, 7}, {UINT64_MAX, 7}};
  for (const order_case& c : cases) EXPECT_EQ(healpix_index_order(c.rows), c.order) << c.rows;
}

TEST(FitsTable, HealpixIndexPointsAtEachPixelsFirstRow) {
  // Two rows without a pixel, then pixels 0 (3 rows), 2 (1 row) and 11.
  std::vector<uint64_t> rows(healpix_pixels(0), 0);
  rows[0] = 3;
  rows[2] = 1;
  rows[11] = 4;
  std::string hdu = fits_healpix_index(0, 2, rows);
  ASSERT_EQ(hdu.size() % fits_block_size, 0u);
  EXPECT_EQ(checksum_of(hdu), 0xFFFFFFFFu);
  EXPECT_EQ(card_starting(hdu, "EXTNAME").substr(0, 20), "EXTNAME = 'HEALPIX '");
  EXPECT_EQ(card_starting(hdu, "ORDERING").substr(0, 20), "ORDERING= 'NESTED  '");
  EXPECT_EQ(card_starting(hdu, "HPXORDER").substr(0, 30), "HPXORDER=                    0");
  EXPECT_EQ(card_starting(hdu, "NOPIXEL").substr(0, 30), "NOPIXEL =                    2");
  EXPECT_EQ(card_starting(hdu, "NAXIS2").substr(0, 30), "NAXIS2  =                   12");
  std::size_t data = hdu.find("END" + std::string(77, ' '));
  data = (data / fits_block_size + 1) * fits_block_size;
  auto big_endian_at = [&](std::size_t at) {
    uint64_t value = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      value = value << 8 | static_cast<unsigned char>(hdu[data + at + k]);
    }
    return value;
  };
  const uint64_t first_rows[] = {3, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  for (std::size_t pixel = 0; pixel < 12; ++pixel) {
    EXPECT_EQ(big_endian_at(16 * pixel), first_rows[pixel]) << pixel;
    EXPECT_EQ(big_endian_at(16 * pixel + 8), rows[pixel]) << pixel;
  }
}

// The sums of pieces of whole words, added, are the sum of them all.
TEST(FitsTable, SumsOfWholeWordPiecesAdd) {
  std::string bytes;
  for (int i = 0; i < 6000; ++i) bytes += static_cast<char>(i * 7 + 3);
  fits_checksum whole;
  whole.add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  fits_checksum added;
  for (std::size_t at = 0; at < bytes.size(); at += 1200) {
    fits_checksum piece;
    piece.add(reinterpret_cast<const unsigned char*>(bytes.data() + at), 1200);
    added.add_sum(piece.value());
  }
  EXPECT_EQ(added.value(), whole.value());
}

}  // namespace
