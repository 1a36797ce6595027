// A zone of a batch run, from its listing to its report: the zone to
// convert (zone_job), what its conversion did (zone_result), the rows it
// left for a catalogue table (zone_piece), the two together as the run
// keeps them (zone_task), and what the report says of it (zone_outcome).
//
// What becomes of each zone: one status per zone, set by the code that
// finds it out. The planner settles the zones that are not to be
// converted (skipped, left out, refused), the conversion each zone it
// converts (converted, missing, failed), and the reporter a zone whose
// new name a directory flush failed to keep (unflushed), or whose records
// standard output no longer took.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/owned_file.h"
#include "platform/system.h"

// to_convert: not settled before the run, and not yet converted.
// converted: written in this run. skipped: its converted file was there
// already and left alone (-n), which counts as done. left_out: with
// --existing, its zone file not there, counted apart. missing: no zone
// file (no such entry, or a directory). failed: the conversion began and
// did not end (a full disk, an empty zone file, a file that may not be
// read). refused: found before any zone was converted to be one that
// would destroy a zone file, or replace what is no regular file.
// unflushed: written, and its converted file (or the table) took its
// name, but the directory could not be flushed: its new name may not be
// on disk yet, and a crash could bring back the earlier file; to convert
// again.
enum class zone_status {
  to_convert,
  converted,
  skipped,
  left_out,
  missing,
  failed,
  refused,
  unflushed
};

// The status as the report table names it: a zone left out is "missing".
std::string_view status_name(zone_status status);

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
  // Into a table in sky order: the zone's place in the list, which orders
  // rows of equal keys.
  uint32_t listed_place = 0;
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
  // Its converted file took its name, which the directory's flush is to
  // keep before the zone is said converted.
  bool took_new_name = false;
  // A failure that every zone after this one would meet, which ends the
  // run: the directory of the converted files refuses to have a file made
  // in it (no right to write it, a read-only file system), or the disk of
  // a catalogue table is full.
  bool stops_run = false;
};

// What the result makes of its zone: converted, missing when there was no
// zone file to read, else failed.
zone_status status_of(const zone_result& result);

// A zone to convert and, once done, what became of it.
struct zone_task {
  zone_job job;
  zone_status status = zone_status::to_convert;
  zone_result result;
  bool done = false;  // set by whoever waits for the result
  // The run's count of new names once this zone's converted file took its
  // name; 0 while it has none.
  uint64_t renamed_as = 0;
  // Into a catalogue table: the slot that holds the zone's piece until the
  // reporter has appended it.
  int piece_slot = 0;
};

struct zone_outcome {
  int32_t zone = 0;
  std::string zone_file;
  std::string converted_file;  // "-" for standard output
  uint64_t stars = 0;          // of a converted zone
  zone_status status = zone_status::converted;
  // Why it was not converted, or what was ignored of a converted zone, in
  // the words of its line on standard error (without "zoneconv: ").
  std::string reason;
};

// The directory of the converted files.
struct converted_files_directory {
  std::string part;  // of every converted file's name: "out/"; "" for the current one
  owned_file open;   // open on it while the zones are converted
};
