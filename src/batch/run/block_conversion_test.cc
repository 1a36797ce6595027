#include "batch/run/block_conversion.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/output/converted_file_destination.h"
#include "batch/output/csv_encoder.h"
#include "batch/output/fits_encoder.h"
#include "batch/output/record_output.h"
#include "batch/output/text_encoder.h"
#include "catalogue/correction.h"
#include "catalogue/csv_line.h"
#include "catalogue/fits_table.h"
#include "catalogue/line_references.h"
#include "catalogue/star_record_printer.h"
#include "catalogue/star_record_testing.h"
#include "catalogue/worked_example.h"
#include "fits_checksums.h"
#include "platform/file_closer.h"
#include "platform/test_system.h"
#include "platform/windows_error_codes.h"
#include "synthetic_records.h"

namespace {

zone_result convert(test_system& system, const zone_job& job, bool flush = true,
                    output_format format = output_format::text) {
  conversion_blocks blocks;
  conversion_progress progress;
  zone_result result =
      convert_zone_in_blocks(system, job, blocks, {0, flush, format, false}, progress);
  if (result.message.empty()) {
    EXPECT_EQ(progress.stars.load(), result.stars);
  }
  return result;
}

struct converted {
  zone_result result;
  test_system system;
};

// Converts z007 into qzc007, over an earlier qzc007, with the failures given.
converted convert(const std::string& zone_bytes,
                  std::map<test_system::operation_key, int32_t> failures = {}) {
  converted run;
  run.system.add_file("z007", zone_bytes);
  run.system.add_file("qzc007", "an earlier conversion");
  run.system.failures = std::move(failures);
  run.result = convert(run.system, {"z007", "qzc007", {}, 7});
  return run;
}

// The log's operations on the converted file and the file beside it.
std::vector<std::string> operations_on_converted_file(const test_system& system) {
  std::vector<std::string> operations;
  for (const std::string& operation : system.log) {
    if (operation.find("qzc007") != std::string::npos) operations.push_back(operation);
  }
  return operations;
}

// Records enough for two reads and two writes of their blocks.
constexpr int many = 5000;

TEST(BlockConversion, ConvertsEveryWholeRecordIntoTheConvertedFile) {
  for (int records : {1, 2, many}) {
    converted run = convert(worked_example_zone(records) + "a part record");
    EXPECT_EQ(run.result.message, "");
    EXPECT_EQ(run.result.stars, static_cast<uint64_t>(records));
    EXPECT_EQ(run.system.contents("qzc007"), worked_example_lines(records));
    EXPECT_EQ(run.system.files.size(), 2u) << "a part file is left";
    EXPECT_EQ(run.system.open_files(), 0);
  }
}

// A record whose line is width characters long, from 125 to 138: values
// that fit their columns, with some of them five, three or one characters
// too wide for theirs instead. Field 2 is 0, so field 12 is printed as
// stored.
std::string record_of_width(int width) {
  struct wider {
    int field;
    int32_t value;
    int excess;
  };
  constexpr wider wide_values[] = {{13, INT32_MIN, 5}, {12, INT32_MIN, 3}, {1, INT32_MIN, 1},
                                   {3, INT16_MIN, 1},  {6, INT8_MIN, 1},   {8, INT8_MIN, 1},
                                   {9, INT8_MIN, 1}};
  unsigned char bytes[star_record_size] = {};
  int excess = width - static_cast<int>(catalogue_line_width);
  for (const wider& w : wide_values) {
    if (excess < w.excess) continue;
    put_field(bytes, w.field, w.value);
    excess -= w.excess;
  }
  return {reinterpret_cast<const char*>(bytes), star_record_size};
}

// Lines of the widest kind, 140 bytes with their line end, over four output
// blocks. The first two blocks are filled, by widest lines and one line of
// a chosen width, to 139 and to 138 bytes short of their end: too little
// for a widest line with its line end, enough for the line alone, so that
// room kept for a line without its line end lets the line end run past
// the block.
TEST(BlockConversion, WidestLinesNeverRunPastTheOutputBlock) {
  constexpr int32_t block = conversion_blocks::output_size;
  constexpr int32_t widest = 140;
  constexpr int32_t narrowest = 127;
  std::string zone;
  for (int32_t fill : {block - widest + 1, block - widest + 2}) {
    int32_t widest_lines = (fill - narrowest) / widest;
    for (int32_t line = 0; line < widest_lines; ++line) zone += record_of_width(138);
    zone += record_of_width(fill - widest_lines * widest - 2);
  }
  for (int32_t line = 0; line < block / widest + 11; ++line) zone += record_of_width(138);

  converted run = convert(zone);
  ASSERT_EQ(run.result.message, "");
  std::string text = run.system.contents("qzc007");
  std::size_t at = 0;
  for (std::size_t record = 0; record * star_record_size < zone.size(); ++record) {
    unsigned char bytes[star_record_size];
    zone.copy(reinterpret_cast<char*>(bytes), star_record_size, record * star_record_size);
    star_record r = decode_star_record(bytes);
    std::string line = printf_line(r) + "\r\n";
    ASSERT_EQ(text.substr(at, line.size()), line)
        << "line " << record + 1 << " of " << testing::PrintToString(r);
    at += line.size();
  }
  EXPECT_EQ(text.size(), at);

  const std::vector<int32_t>& writes = run.system.file_write_sizes;
  for (int32_t size : writes) EXPECT_LE(size, block) << "a line ran past the output block";
  // The fills the zone is made for, without which it would show nothing.
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[0], block - widest + 1);
  EXPECT_EQ(writes[1], block - widest + 2);
}

// Open, and so held against other runs, until it has the name.
TEST(BlockConversion, NewFileIsFlushedAndTakesTheNameBeforeItIsClosed) {
  converted run = convert(worked_example_zone(many));
  EXPECT_EQ(operations_on_converted_file(run.system),
            (std::vector<std::string>{
                "claim qzc007", "create beside qzc007", "write file qzc007.zoneconv-1",
                "write file qzc007.zoneconv-1", "flush file qzc007.zoneconv-1", "replace qzc007",
                "close qzc007", "close qzc007.zoneconv-1"}));
  EXPECT_EQ(run.system.replacements_written_through, 1);

  test_system unflushed;
  unflushed.add_file("z007", worked_example_zone(1));
  EXPECT_EQ(convert(unflushed, {"z007", "qzc007", {}, 7}, false).message, "");
  EXPECT_EQ(operations_on_converted_file(unflushed),
            (std::vector<std::string>{"claim qzc007", "create beside qzc007",
                                      "write file qzc007.zoneconv-1", "replace qzc007",
                                      "close qzc007", "close qzc007.zoneconv-1"}));
  EXPECT_EQ(unflushed.replacements_written_through, 0);
  EXPECT_EQ(unflushed.contents("qzc007"), worked_example_lines(1));

  // Its data flushed already, a close that fails after the new name is
  // still said.
  test_system unclosed;
  unclosed.add_file("z007", worked_example_zone(1));
  unclosed.failures = {{{"close qzc007.zoneconv-1", 1}, error_io_device}};
  EXPECT_EQ(convert(unclosed, {"z007", "qzc007", {}, 7}).message, "qzc007: Input/output error");
  EXPECT_EQ(unclosed.contents("qzc007"), worked_example_lines(1));
  EXPECT_EQ(unclosed.files.size(), 2u);
}

// The file the new one replaces is closed by the closer, after the new
// file has taken its name; the empty file a hold made, at once.
TEST(BlockConversion, ReplacedFileGoesToTheCloserOnceTheNewFileHasItsName) {
  for (bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "over an earlier file" : "with no file there before");
    test_system system;
    system.add_file("z007", worked_example_zone(1));
    if (earlier) system.add_file("qzc007", "an earlier conversion");
    std::thread::id closed_on;
    system.before_operation = [&closed_on](test_system& /*s*/,
                                           const test_system::operation_key& operation) {
      if (operation.name == "close qzc007") closed_on = std::this_thread::get_id();
    };
    file_closer closer(system);
    closer.start(1, 1);
    conversion_blocks blocks;
    conversion_progress progress;
    converter_settings settings{0, true, output_format::text, false};
    settings.closer = &closer;
    EXPECT_EQ(convert_zone_in_blocks(system, {"z007", "qzc007", {}, 7}, blocks, settings, progress)
                  .message,
              "");
    closer.close_all();
    EXPECT_EQ(system.open_files(), 0);
    EXPECT_EQ(system.contents("qzc007"), worked_example_lines(1));
    std::vector<std::string> operations = operations_on_converted_file(system);
    auto replaced = std::find(operations.begin(), operations.end(), "replace qzc007");
    EXPECT_NE(std::find(replaced, operations.end(), "close qzc007"), operations.end());
    EXPECT_EQ(closed_on != std::this_thread::get_id(), earlier);
  }
}

// zone's records, text, FITS or CSV, as converted into qzc007 or to
// standard output, with each read of the zone file delivering at most the
// next of read_sizes, round and round.
std::string converted_bytes(const std::string& zone, output_format format, bool to_standard_output,
                            const std::vector<int32_t>& read_sizes = {}) {
  test_system system;
  system.add_file("z007", zone);
  system.read_size_cycle = read_sizes;
  conversion_blocks blocks;
  conversion_progress progress;
  zone_result result = convert_zone_in_blocks(system, {"z007", "qzc007", {}, 7}, blocks,
                                              {0, true, format, to_standard_output}, progress);
  EXPECT_EQ(result.message, "");
  EXPECT_EQ(result.stars, zone.size() / star_record_size);
  EXPECT_EQ(result.bytes_ignored, static_cast<int32_t>(zone.size() % star_record_size));
  if (!read_sizes.empty()) {
    auto reads = static_cast<std::size_t>(
        std::count(system.log.begin(), system.log.end(), "read file z007"));
    EXPECT_GT(reads, zone.size() / *std::max_element(read_sizes.begin(), read_sizes.end()))
        << "the reads were not cut";
  }
  return to_standard_output ? system.output : system.contents("qzc007");
}

// count records of both kinds, then a part record.
std::string varied_zone(int count) {
  std::string bytes(static_cast<std::size_t>(count) * star_record_size, '\0');
  random_source random{static_cast<uint64_t>(count)};
  for (int number = 0; number < count; ++number) {
    auto* record = reinterpret_cast<unsigned char*>(bytes.data()) + number * star_record_size;
    if (number % 2 == 0) {
      make_record(random, number, record);
    } else {
      make_full_range_record(random, record);
    }
  }
  return bytes + "part";
}

TEST(BlockConversion, ReadsThatCutRecordsChangeNoByteOfTheOutput) {
  constexpr int32_t block = star_record_size * conversion_blocks::records_per_read;
  struct read_cut {
    std::string name;
    std::vector<int32_t> sizes;
    int records;
  };
  std::vector<read_cut> cuts;
  for (int32_t size = 1; size <= star_record_size; ++size) {
    // Appended, which the 32-bit mingw g++ takes without a false overlap
    // warning.
    std::string name = "reads of ";
    name += std::to_string(size);
    cuts.push_back({name, {size}, 120});
  }
  cuts.push_back({"a few records and a part", {3 * 44 + 5, 2 * 44 + 43, 45, 7}, 500});
  // A block's records all but one byte, then a block's worth asked for
  // after the part record carried.
  cuts.push_back({"a block less a byte", {block - 1}, 3 * conversion_blocks::records_per_read});
  cuts.push_back({"more than half a block", {100001}, 3 * conversion_blocks::records_per_read});

  struct destination {
    const char* name;
    output_format format;
    bool to_standard_output;
  };
  constexpr destination destinations[] = {{"text", output_format::text, false},
                                          {"FITS", output_format::fits, false},
                                          {"CSV", output_format::csv, false},
                                          {"text to standard output", output_format::text, true},
                                          {"CSV to standard output", output_format::csv, true}};
  std::map<int, std::string> zones;
  for (const read_cut& cut : cuts) {
    if (!zones.contains(cut.records)) zones[cut.records] = varied_zone(cut.records);
  }
  for (const destination& to : destinations) {
    std::map<int, std::string> whole;
    for (const auto& [records, zone] : zones) {
      whole[records] = converted_bytes(zone, to.format, to.to_standard_output);
    }
    for (const read_cut& cut : cuts) {
      SCOPED_TRACE(cut.name + ", " + to.name);
      EXPECT_TRUE(converted_bytes(zones[cut.records], to.format, to.to_standard_output,
                                  cut.sizes) == whole[cut.records]);
    }
  }
}

struct failure_case {
  const char* name;
  std::string zone;
  std::map<test_system::operation_key, int32_t> failures;
  std::string message;
};

class BlockConversionFailure : public testing::TestWithParam<failure_case> {};

TEST_P(BlockConversionFailure, NamesTheFileAndLeavesTheEarlierConvertedFile) {
  const failure_case& c = GetParam();
  converted run = convert(c.zone, c.failures);
  EXPECT_EQ(run.result.message, c.message);
  EXPECT_EQ(run.system.contents("qzc007"), "an earlier conversion");
  EXPECT_EQ(run.system.contents("z007"), c.zone);
  EXPECT_EQ(run.system.files.size(), 2u) << "a part file is left";
  EXPECT_EQ(run.system.open_files(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockConversionFailure,
    testing::Values(failure_case{"Empty", "", {}, "z007: empty zone file (no whole record)"},
                    failure_case{"PartRecordOnly",
                                 std::string(43, 'x'),
                                 {},
                                 "z007: empty zone file (no whole record)"},
                    failure_case{"OpenRefused",
                                 worked_example_zone(1),
                                 {{{"open z007", 1}, error_access_denied}},
                                 "z007: Permission denied"},
                    failure_case{"SecondReadFails",
                                 worked_example_zone(many),
                                 {{{"read file z007", 2}, error_io_device}},
                                 "z007: Input/output error"},
                    failure_case{"NameNotHeld",
                                 worked_example_zone(1),
                                 {{{"claim qzc007", 1}, error_path_not_found}},
                                 "qzc007: No such file or directory"},
                    failure_case{"PartFileNotMade",
                                 worked_example_zone(1),
                                 {{{"create beside qzc007", 1}, error_access_denied}},
                                 "qzc007: Permission denied"},
                    failure_case{"SecondBlockWriteFails",
                                 worked_example_zone(many),
                                 {{{"write file qzc007.zoneconv-1", 2}, error_disk_full}},
                                 "qzc007: No space left on device"},
                    failure_case{"FlushFails",
                                 worked_example_zone(1),
                                 {{{"flush file qzc007.zoneconv-1", 1}, error_io_device}},
                                 "qzc007: Input/output error"},
                    failure_case{"ReplacingFails",
                                 worked_example_zone(1),
                                 {{{"replace qzc007", 1}, error_access_denied}},
                                 "qzc007: Permission denied"}),
    [](const testing::TestParamInfo<failure_case>& info) { return info.param.name; });

TEST(BlockConversion, ConvertedFileHeldByAnotherConversionOrReadOnlyIsLeftAsItWas) {
  for (bool read_only : {false, true}) {
    test_system system;
    system.add_file("z007", worked_example_zone(2));
    test_system::file& earlier = system.add_file("qzc007", "another conversion's");
    (read_only ? earlier.read_only : earlier.held) = true;
    EXPECT_EQ(
        convert(system, {"z007", "qzc007", {}, 7}).message,
        read_only ? "qzc007: Permission denied" : "qzc007: being written by another conversion");
    EXPECT_EQ(system.contents("qzc007"), "another conversion's");
    EXPECT_EQ(system.files.size(), 2u);
    EXPECT_EQ(system.open_files(), 0);
  }
}

TEST(BlockConversion, FailedZoneWithNoEarlierConvertedFileLeavesNone) {
  test_system system;
  system.add_file("z007", "");
  EXPECT_EQ(convert(system, {"z007", "qzc007", {}, 7}).message,
            "z007: empty zone file (no whole record)");
  EXPECT_FALSE(system.exists("qzc007"));
  EXPECT_EQ(system.files.size(), 1u);
}

TEST(BlockConversion, FilesLeftBesideTheConvertedFileGoUnlessStillWritten) {
  test_system system;
  system.add_file("z007", worked_example_zone(1));
  system.add_file("qzc007.zoneconv-0123456789abcdef", "left by a killed run");
  system.add_file("qzc007.zoneconv-00000000000000ff", "still written").held = true;
  EXPECT_EQ(
      convert(system, {"z007",
                       "qzc007",
                       {"qzc007.zoneconv-0123456789abcdef", "qzc007.zoneconv-00000000000000ff"}})
          .message,
      "");
  EXPECT_FALSE(system.exists("qzc007.zoneconv-0123456789abcdef"));
  EXPECT_EQ(system.contents("qzc007.zoneconv-00000000000000ff"), "still written");
  EXPECT_EQ(system.contents("qzc007"), worked_example_lines(1));
}

TEST(BlockConversion, FilesLeftBesideAConvertedFileThatAnotherConversionHoldsStay) {
  // One that the other conversion has made and not yet locked: only its
  // hold on the converted file's name shows that the file is not left.
  test_system system;
  system.add_file("z007", worked_example_zone(1));
  system.add_file("qzc007", "another conversion's").held = true;
  system.add_file("qzc007.zoneconv-0123456789abcdef", "just made by it");
  EXPECT_EQ(convert(system, {"z007", "qzc007", {"qzc007.zoneconv-0123456789abcdef"}}).message,
            "qzc007: being written by another conversion");
  EXPECT_EQ(system.contents("qzc007.zoneconv-0123456789abcdef"), "just made by it");
}

TEST(BlockConversion, ConvertedFileThatIsTheZoneFileIsRefusedBeforeAnythingIsMade) {
  test_system system;
  system.add_file("z007", worked_example_zone(2));
  zone_result result = convert(system, {"z007", "z007", {}, 7});
  EXPECT_EQ(result.message, "z007: the converted file z007 is the zone file itself");
  EXPECT_EQ(system.contents("z007"), worked_example_zone(2));
  EXPECT_EQ(system.files.size(), 1u);
}

TEST(BlockConversion, MissingZoneAndDirectoryAreNamed) {
  test_system system;
  system.add_file("z008", "").directory = true;
  EXPECT_EQ(convert(system, {"z007", "qzc007", {}, 7}).message, "z007: No such file or directory");
  EXPECT_EQ(convert(system, {"z008", "qzc008", {}, 7}).message, "z008: Is a directory");
  EXPECT_FALSE(system.exists("qzc007"));
  EXPECT_FALSE(system.exists("qzc008"));
}

// A zone file that is a device is never read: refused as its entry shows
// it, or, should its name come to be a device's between the look and the
// open, as it is opened.
TEST(BlockConversion, DeviceZoneFileFailsUnread) {
  for (bool device_at_open : {false, true}) {
    test_system system;
    test_system::file& zone = system.add_file("z007", worked_example_zone(2));
    if (device_at_open) {
      system.before_operation = [&zone](test_system&, const test_system::operation_key& operation) {
        if (operation.name == "open z007") zone.kind = file_kind::character_device;
      };
    } else {
      zone.kind = file_kind::character_device;
    }
    zone_result result = convert(system, {"z007", "qzc007", {}, 7});
    EXPECT_EQ(result.message, "z007: not a regular file") << device_at_open;
    EXPECT_FALSE(result.zone_file_missing) << device_at_open;
    std::vector<std::string> opened_and_closed = {"open z007", "close z007"};
    EXPECT_EQ(system.log, device_at_open ? opened_and_closed : std::vector<std::string>())
        << device_at_open;
    EXPECT_EQ(system.files.size(), 1u) << device_at_open;
    EXPECT_EQ(system.open_files(), 0) << device_at_open;
  }
}

// A FITS file over several output blocks: its table's header written again
// in its place once the rows are counted, before the file is flushed; the
// data padded to whole blocks; CSV under its header line.
TEST(BlockConversion, FitsHeaderIsWrittenAgainWithTheRowCountBeforeTheFlush) {
  constexpr int rows = 20000;  // 1.1 MB of rows: three blocks
  test_system system;
  system.add_file("z007", worked_example_zone(rows));
  ASSERT_EQ(convert(system, {"z007", "qzc007.fits", {}, 7}, true, output_format::fits).message, "");
  std::vector<std::string> writes;
  for (const std::string& operation : system.log) {
    if (operation.starts_with("write") || operation.starts_with("flush file")) {
      writes.push_back(operation);
    }
  }
  const std::string part = "qzc007.fits.zoneconv-1";
  EXPECT_EQ(writes, (std::vector<std::string>{"write file " + part, "write file " + part,
                                              "write file " + part, "write file at " + part,
                                              "flush file " + part}));
  std::string fits = system.contents("qzc007.fits");
  std::string table_header = fits_table_header(7, rows, 0);
  ASSERT_EQ(fits.size() % fits_block_size, 0u);
  EXPECT_EQ(fits.size(), fits_block_size + table_header.size() +
                             (rows * fits_row_size + fits_padding(rows * fits_row_size)));
  EXPECT_EQ(fits.substr(0, fits_block_size), fits_primary_header());
  std::string naxis2 = fits.substr(fits_block_size, table_header.size());
  EXPECT_NE(naxis2.find("NAXIS2  =                20000"), std::string::npos);

  system.add_file("z008", worked_example_zone(2));
  ASSERT_EQ(convert(system, {"z008", "qzc008.csv", {}, 8}, true, output_format::csv).message, "");
  std::string csv_line =
      "1234567,162000000,1500,100,127,-5,0,12,0,-250,30,7071,42,128,-1,254,27,"
      "-7654321,0,-1,32767,177,77\r\n";
  EXPECT_EQ(system.contents("qzc008.csv"), csv_header() + "\r\n" + csv_line + csv_line);
}

}  // namespace

// The output block's bounds in every format: records and padding that
// meet the block's end, in a block of any size and in the conversion's
// own, against lines and rows built here from the printed values. FITS
// files as the block conversion writes them: their sizes, row counts and
// padding against numbers worked out by hand, and their checksums against
// a sum taken here, word by word.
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
      return out.put<text_encoder>(record);
    case output_format::csv:
      return out.put<csv_encoder>(record);
    case output_format::fits:
      return out.put<fits_encoder>(record);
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
  converted_file_destination file(system, "out", {}, no_file, 0, false);
  EXPECT_TRUE(file.begin().ok());
  std::unique_ptr<char[]> block = std::make_unique<char[]>(static_cast<std::size_t>(size));
  record_output out(file, block.get(), size);
  out.begin(format, true);
  for (const star_record& r : records) put(out, format, r);
  out.finish(format, 7, records.size());
  EXPECT_EQ(out.error().code, 0);
  zone_result converted;
  EXPECT_TRUE(file.commit({}, converted).ok());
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
