// The conversion of one zone by the batch mode: the zone file read in
// large blocks, every whole record present converted when the reading
// reaches its end, the lines written in large blocks to a file of its own
// beside the converted file, which takes the converted file's place only
// once complete and flushed. Meanwhile the converted file's name is held
// against other conversions. A failure leaves no such file and the
// converted file as it was; the zone file is only ever read.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/output_format.h"
#include "batch/zone_status.h"
#include "catalogue/star_record.h"
#include "platform/system.h"

// The blocks one converter reads into and writes from, made once and used
// for every zone it converts.
struct conversion_blocks {
  static constexpr int32_t records_per_read = 4096;
  static constexpr int32_t output_size = 1 << 19;

  std::unique_ptr<char[]> input = std::make_unique<char[]>(star_record_size * records_per_read);
  std::unique_ptr<char[]> output = std::make_unique<char[]>(output_size);
};

// What the converters have done so far, for the progress display; tick,
// when set, is called after every block read.
struct conversion_progress {
  std::atomic<uint64_t> bytes_read{0};
  std::atomic<uint64_t> stars{0};
  std::function<void()> tick;
};

// One zone to convert.
struct zone_job {
  std::string zone_file_name;
  std::string converted_file_name;
  // Files beside the converted file that runs ended while converting into
  // it may have left: removed unless a conversion still writes them.
  std::vector<std::string> left_files;
  int32_t zone = 0;  // the zone number, which a FITS file names
  // Into a FITS catalogue table whose zones' sizes were known before any
  // was read: the table's new file, shared by every converter, where the
  // zone's rows go in it, and the zone file's size when the run began,
  // which is all that is read of it. no_file: into a piece instead.
  file_id table = no_file;
  uint64_t table_at = 0;
  uint64_t zone_file_size = 0;
  // Into a catalogue table: its new file, whose permissions the zone's
  // piece takes (those of the table it replaces).
  file_id table_like = no_file;
};

// How a converter works: its slot for the removal of its unfinished files
// by an interrupt, and whether each converted file and its new name reach
// stable storage before the conversion counts as done.
struct converter_settings {
  int slot = 0;
  bool flush = true;
  output_format format = output_format::text;
  // The records go to standard output, text or CSV rows each with its
  // zone first, as a CSV table's (without its header line), and no file
  // is made.
  bool to_standard_output = false;
  // The directory of the converted files as the run opened it
  // (system_interface::open_directory); no_file: by their whole names.
  // The converted files are written by the converted-file protocol
  // (platform/converted_file_protocol.h).
  file_id directory = no_file;
  // The zone's rows, each with its zone, go to a piece of the catalogue
  // table (the job's converted file), made beside it in the slot.
  bool into_table = false;
};

// A zone's rows for the catalogue table, written at their place in it
// (zone_job::table; then the piece has no file nor name), or written apart in a file of its
// own beside the table (a name as the table's new file gets, held in the
// converter's slot, so that an interrupt removes it and a later run knows
// it for one left), and open for reading until appended.
struct zone_piece {
  file_id file = no_file;
  std::string name;
  int slot = 0;
  uint64_t bytes = 0;            // of its rows
  uint32_t data_sum = 0;         // FITS: the checksum of its rows
  uint64_t zone_file_bytes = 0;  // read from the zone file
};

// Removes the piece, closes it and lets its slot go.
void remove_piece(system_interface& system, file_id directory, zone_piece& piece);

struct zone_result {
  uint64_t stars = 0;
  std::string message;  // empty when converted; else "file: reason"
  system_error error;   // the system's failure behind that reason; none for the program's own
  bool output_failed = false;  // standard output refused the records
  int32_t bytes_ignored = 0;   // after the zone file's last whole record
  // No zone file there to read: no such entry, or a directory, as the
  // dialogue finds it.
  bool zone_file_missing = false;
  zone_piece piece{};  // of a zone converted into a catalogue table
  // A failure that every zone after this one would meet, which ends the
  // run: the directory of the converted files refuses to have a file made
  // in it (no right to write it, a read-only file system), or the disk of
  // a catalogue table is full.
  bool stops_run = false;
};

// What the result makes of its zone: converted, missing when there was no
// zone file to read, else failed.
zone_status status_of(const zone_result& result);

// A zone file opened for reading, with its directory entry; or, when it
// cannot be, the failure in the conversion's words: a directory, a
// character or block device ("not a regular file"), or the system's own
// reason for the open.
struct opened_zone {
  directory_entry entry;
  opened_file file;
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
