// The output block's bounds in every format: records and padding that
// meet the block's end, in a block of any size and in the conversion's
// own, against lines and rows built here from the printed values. FITS
// files as the block conversion writes them: their sizes, row counts and
// padding against numbers worked out by hand, and their checksums against
// a sum taken here, word by word.
#include "batch/record_output.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/block_conversion.h"
#include "catalogue/correction.h"
#include "catalogue/line_references.h"
#include "catalogue/star_record_testing.h"
#include "fits_checksums.h"
#include "platform/test_system.h"
#include "synthetic_records.h"

namespace {

// "F1,...,F23" and its line end.
std::string csv_header_reference() {
  std::string header;
  for (const column& c : columns) {
    header += c.field == 1 ? "F" : ",F";
    header += std::to_string(c.field);
  }
  return header + "\r\n";
}

// A FITS row: each printed value big-endian, four bytes for a 32-bit
// field and two for any other.
std::string fits_row_reference(const star_record& r) {
  std::string row;
  for (const column& c : columns) {
    auto value = static_cast<uint32_t>(printed_value(r, static_cast<std::size_t>(c.field - 1)));
    for (int shift = c.kind == field_kind::int32 ? 24 : 8; shift >= 0; shift -= 8) {
      row += static_cast<char>((value >> shift) & 0xFF);
    }
  }
  return row;
}

// Text and CSV: each line with its line end. FITS: the data alone, rows
// and the zeros that pad them to a whole 2880-byte block.
std::string reference_output(output_format format, const std::vector<star_record>& records) {
  std::string out = format == output_format::csv ? csv_header_reference() : std::string();
  for (const star_record& r : records) {
    if (format == output_format::text) out += printf_line(r) + "\r\n";
    if (format == output_format::csv) out += printf_csv(r) + "\r\n";
    if (format == output_format::fits) out += fits_row_reference(r);
  }
  if (format == output_format::fits) out.resize((out.size() + 2879) / 2880 * 2880, '\0');
  return out;
}

void put(record_output& out, output_format format, const star_record& record) {
  switch (format) {
    case output_format::text:
      return out.put<output_format::text>(record);
    case output_format::csv:
      return out.put<output_format::csv>(record);
    case output_format::fits:
      return out.put<output_format::fits>(record);
  }
}

struct written {
  std::string bytes;
  std::vector<int32_t> write_sizes;
};

// The records through an output block of exactly size bytes, allocated at
// that size so that the sanitizers see a byte put past it.
written through_block(output_format format, int32_t size, const std::vector<star_record>& records) {
  test_system system;
  file_id file = system.create_for_writing("out", no_file).handle;
  std::unique_ptr<char[]> block = std::make_unique<char[]>(static_cast<std::size_t>(size));
  record_output out(system, file, block.get(), size);
  out.begin(format, true);
  for (const star_record& r : records) put(out, format, r);
  out.finish(format, 7, records.size());
  EXPECT_EQ(out.error().code, 0);
  (void)system.close_file(file);
  return {system.contents("out"), system.file_write_sizes};
}

// The zone file converted by the block conversion, in its real block.
written converted(output_format format, const std::string& zone) {
  test_system system;
  system.add_file("z007", zone);
  conversion_blocks blocks;
  conversion_progress progress;
  zone_result result = convert_zone_in_blocks(system, {"z007", "qzc007", {}, 7}, blocks,
                                              {0, true, format, false}, progress);
  EXPECT_EQ(result.message, "");
  return {system.contents("qzc007"), system.file_write_sizes};
}

struct bounds_case {
  output_format format;
  int32_t widest;   // the most a record puts in the block: the widest line with its end, a row
  int32_t before;   // what comes before the records
  int32_t records;  // the widest records before the one that meets the block's end
};

// Widest records fill the block to gap bytes short of its end, for every
// gap from 1 to the widest record's size; then another widest record, and
// records of every width after it, meet later ends of the block. The zone
// that stops at the gap puts nothing after it but, for FITS, the padding
// of its last data block, which the gap is too small for.
TEST(RecordOutput, NoRecordOrPaddingRunsPastTheBlockAtAnyFill) {
  const auto fits_headers =
      static_cast<int32_t>(fits_primary_header().size() + fits_table_header(0, 0, 0).size());
  star_record widest = widest_record();
  ASSERT_EQ(printf_line(widest).size() + 2, 140u);
  ASSERT_EQ(printf_csv(widest).size() + 2, 154u);
  random_source random{2024};
  std::vector<star_record> after;
  for (int n = 0; n < 40; ++n) {
    unsigned char bytes[star_record_size];
    make_full_range_record(random, bytes);
    after.push_back(decode_star_record(bytes));
  }

  const bounds_case cases[] = {
      {output_format::text, 140, 0, 4},
      {output_format::csv, 154, static_cast<int32_t>(csv_header_reference().size()), 4},
      {output_format::fits, 56, fits_headers, 10},
  };
  for (const bounds_case& c : cases) {
    for (int32_t gap = 1; gap <= c.widest; ++gap) {
      int32_t size = c.before + c.records * c.widest + gap;
      SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(c.format) << ", block of "
                                      << size << ", " << gap << " bytes left");
      std::vector<star_record> to_the_gap(static_cast<std::size_t>(c.records), widest);
      std::vector<star_record> past_it = to_the_gap;
      past_it.push_back(widest);
      past_it.insert(past_it.end(), after.begin(), after.end());

      written out;
      for (const std::vector<star_record>& zone : {to_the_gap, past_it}) {
        out = through_block(c.format, size, zone);
        std::size_t records_start =
            c.format == output_format::fits ? static_cast<std::size_t>(fits_headers) : 0;
        ASSERT_EQ(out.bytes.substr(records_start), reference_output(c.format, zone));
        for (int32_t write : out.write_sizes) ASSERT_LE(write, size);
      }
      // The fill the zone is made for: the block written out at the gap,
      // or full where the record fits it exactly.
      ASSERT_GE(out.write_sizes.size(), 2u);
      EXPECT_EQ(out.write_sizes[0], gap == c.widest ? size : size - gap);
    }
  }
}

// A CSV record whose line is width characters long, from 132 to 152:
// the widest, with fields 1 and 18 shortened from their 11 characters.
star_record csv_record_of_width(int width) {
  star_record r = widest_record();
  int excess = static_cast<int>(max_csv_line_width) - width;
  for (int field : {1, 18}) {
    int cut = excess < 10 ? excess : 10;
    int32_t shorter = -1;  // 11 - cut characters: 0, or minus a power of ten
    for (int k = 0; k < 9 - cut; ++k) shorter *= 10;
    set_stored_value(r, static_cast<std::size_t>(field - 1), cut == 10 ? 0 : shorter);
    excess -= cut;
  }
  return r;
}

// The zone file bytes of records, offset bytes stored 127 below what they
// print.
std::string zone_of(const std::vector<star_record>& records) {
  std::string zone;
  for (const star_record& r : records) {
    unsigned char bytes[star_record_size];
    for (const column& c : columns) {
      int32_t printed = printed_value(r, static_cast<std::size_t>(c.field - 1));
      put_field(bytes, c.field,
                c.kind == field_kind::offset_byte ? printed - offset_byte_base : printed);
    }
    zone.append(reinterpret_cast<const char*>(bytes), star_record_size);
  }
  return zone;
}

// The real block: the CSV header and widest lines, and one line of the
// width that leaves 153 bytes, one short of a widest line with its end.
// Their declination is a whole turn, so that the correction keeps field 12
// at its widest.
TEST(RecordOutput, CsvLineEndStaysInTheConversionsBlock) {
  constexpr int32_t block = conversion_blocks::output_size;
  constexpr int32_t widest = static_cast<int32_t>(max_csv_line_width) + 2;
  constexpr int32_t header = 84;  // "F1,...,F23" and its line end
  constexpr int32_t widest_lines = (block - 153 - header) / widest;
  constexpr int32_t filler = block - 153 - header - widest_lines * widest;
  star_record longest = widest_record();
  longest.f2 = -1296000000;
  star_record short_one = csv_record_of_width(filler - 2);
  short_one.f2 = longest.f2;

  std::vector<star_record> records(widest_lines, longest);
  records.push_back(short_one);
  records.resize(records.size() + 5, longest);
  written csv = converted(output_format::csv, zone_of(records));
  for (star_record& r : records) correct_star_record(r);
  ASSERT_EQ(printf_csv(records.back()).size() + 2, static_cast<std::size_t>(widest));
  ASSERT_EQ(printf_csv(records[widest_lines]).size() + 2, static_cast<std::size_t>(filler));
  EXPECT_EQ(csv.write_sizes, (std::vector<int32_t>{block - 153, 5 * widest}));
  EXPECT_EQ(csv.bytes, reference_output(output_format::csv, records));
}

// Any bytes, row after row: their sums are nothing in particular.
std::string zone_of_any_records(int records) {
  random_source random{static_cast<uint64_t>(records)};
  std::string zone;
  for (int n = 0; n < records; ++n) {
    unsigned char bytes[star_record_size];
    make_full_range_record(random, bytes);
    zone.append(reinterpret_cast<const char*>(bytes), star_record_size);
  }
  return zone;
}

// Every file has the primary HDU's block, then the table's header: 8 cards
// before the columns, 3 for each of the 23 columns and TUNIT2, EXTNAME,
// ZONE, 6 HISTORY cards, CHECKSUM, DATASUM and END, 89 cards of 80 bytes
// in three blocks (8640 bytes): its data start at byte 11520. A row is 56
// bytes, so 360 rows, 20160 bytes, are exactly 7 blocks.
struct fits_case {
  int rows;
  std::size_t file_size;  // headers, data and padding
  std::size_t padding;
  std::vector<int32_t> write_sizes;  // of the output blocks
};

// 1 row: 56 bytes, padded by 2824 to one block: 11520 + 2880 = 14400.
// 359 rows: 20104 bytes, padded by 56 to 7 blocks: 11520 + 20160 = 31680.
// 360 rows: 20160 bytes, 7 blocks with no padding: 31680.
// 361 rows: 20216 bytes, padded by 2824 to 8 blocks: 11520 + 23040 = 34560.
// 18518 rows: the first output block of 524288 bytes takes the headers and
// 9156 rows (524256 bytes, 32 short of its end), the second 9362 rows
// (524272, 16 short); the data, 1037008 bytes, are 208 past 360 blocks, so
// the padding, 2672 bytes, goes out in a third: 11520 + 361 * 2880 =
// 1051200.
const fits_case fits_cases[] = {
    {1, 14400, 2824, {14400}},
    {359, 31680, 56, {31680}},
    {360, 31680, 0, {31680}},
    {361, 34560, 2824, {34560}},
    {18518, 1051200, 2672, {524256, 524272, 2672}},
};

TEST(RecordOutput, FitsFileSizeRowCountAndPaddingAreTheBlocksWorkedOutByHand) {
  for (const fits_case& c : fits_cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows");
    written fits = converted(output_format::fits, zone_of_any_records(c.rows));
    ASSERT_EQ(fits.bytes.size(), c.file_size);
    EXPECT_EQ(fits.write_sizes, c.write_sizes);
    // The table header's fifth card.
    std::string naxis2 = "NAXIS2  = " + std::string(20 - std::to_string(c.rows).size(), ' ') +
                         std::to_string(c.rows) + " / stars";
    naxis2.resize(80, ' ');
    EXPECT_EQ(fits.bytes.substr(2880 + 4 * 80, 80), naxis2);
    std::string padding = fits.bytes.substr(c.file_size - c.padding);
    EXPECT_EQ(padding, std::string(c.padding, '\0'));
  }
}

// DATASUM is the sum of the data blocks; CHECKSUM makes the sum of the whole
// HDU, header and data, -0 (all ones). The primary HDU has no data.
TEST(RecordOutput, FitsDatasumAndChecksumAreTheSumsOfTheirHdu) {
  for (const fits_case& c : fits_cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows");
    fits_sums_read read =
        read_fits_sums(converted(output_format::fits, zone_of_any_records(c.rows)).bytes);
    EXPECT_EQ(read.hdus, (std::vector<std::string>{"PRIMARY", "ZONE"}));
    EXPECT_EQ(read.faults, "");
  }
}

}  // namespace
