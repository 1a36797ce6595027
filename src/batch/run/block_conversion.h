// The conversion of one zone by the batch mode: the zone file read in
// large blocks, every whole record present converted when the reading
// reaches its end, the output written in large blocks to where the zone's
// rows go, chosen once for the zone (batch/output/row_destination.h): by
// default a file of its own beside the converted file, which takes the
// converted file's place only once complete and flushed, the name held
// meanwhile against other conversions. A failure leaves no such file and
// the converted file as it was; the zone file is only ever read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "batch/output/output_format.h"
#include "batch/report/progress.h"
#include "batch/table/sorted_runs.h"
#include "batch/zone/zone.h"
#include "catalogue/star_record.h"
#include "platform/owned_file.h"
#include "platform/system.h"

class file_closer;

// The blocks one converter reads into and writes from, made once and used
// for every zone it converts.
struct conversion_blocks {
  static constexpr int32_t records_per_read = 4096;
  static constexpr int32_t output_size = 1 << 19;

  std::unique_ptr<char[]> input = std::make_unique<char[]>(star_record_size * records_per_read);
  std::unique_ptr<char[]> output = std::make_unique<char[]>(output_size);
};

// How a converter works: its slot for the removal of its unfinished files
// by an interrupt, and whether each converted file and its new name reach
// stable storage before the conversion counts as done.
struct converter_settings {
  int slot = 0;
  bool flush = true;
  output_format format = output_format::text;
  // The records go to standard output, and no file is made: in a format
  // that makes tables, rows each led by the derived columns, as a table's
  // (without its header); else as in a file of their own.
  bool to_standard_output = false;
  // The directory of the converted files as the run opened it
  // (system_interface::open_directory); no_file: by their whole names.
  // The converted files are written by the converted-file protocol
  // (platform/converted_file_protocol.h).
  file_id directory = no_file;
  // The zone's rows, each led by the derived columns, go into the
  // catalogue table (the job's converted file): at the zone's place in it
  // (zone_job::table), else into a piece made beside it in the slot.
  bool into_table = false;
  // What the headers call the columns.
  const column_names* names = &default_column_names();
  // Into a table in sky order: its scratch file of sorted runs, and where
  // each row's key lies; else nullptr.
  run_file* sorted_runs = nullptr;
  row_key sort_key{};
  // Closes the converted files the new ones replace; nullptr: at once.
  file_closer* closer = nullptr;
};

// A zone file opened for reading, with its directory entry; or, when it
// cannot be, the failure in the conversion's words: a directory, a
// character or block device ("not a regular file"), or the system's own
// reason for the open. The file closes itself when the zone goes.
struct opened_zone {
  directory_entry entry;
  owned_file file;
  zone_result open_failure;  // when it is not open

  bool is_open() const { return open_failure.message.empty(); }
};
opened_zone open_zone_file(system_interface& system, const std::string& name);

// Why a zone is refused whose converted file is a zone file, in the zone's
// failure's words: "in/z007: the converted file X is the zone file
// itself", or, for another listed zone file, "... is the listed zone file
// in/z008".
std::string converted_into_zone_file(const zone_job& job, const std::string& other_zone_file = {});

zone_result convert_zone_in_blocks(system_interface& system, const zone_job& job,
                                   conversion_blocks& blocks, const converter_settings& settings,
                                   conversion_progress& progress);
