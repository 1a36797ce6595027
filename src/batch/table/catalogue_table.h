// The one table that --into writes: every listed zone's rows, in the
// order listed, each with its zone as a first column. A FITS table of
// zone files whose sizes are known at the start has each zone's place in
// it known too, from the rows of the zones before it: the converters
// write each zone's rows there, all at once, and read of each zone file
// only what it held at the start. Otherwise (CSV, whose lines differ in
// length, or a zone on a pipe) the zones are converted apart, each into a
// piece beside the table (table_piece_destination.h); the reporter
// appends each piece as its turn comes and removes it. Either way the rows
// keep the listed order whatever order the zones end in, and memory holds
// no more than the converters' blocks.
//
// The table is written as a converted file is
// (platform/converted_file_protocol.h): its name held, the files killed
// runs left beside it removed, a new file made beside it; at the end, a
// FITS table's index of zones and its header again with the row count and
// checksums, the flush, the rename and the directory's flush. (Rows
// written at their place are flushed zone by zone as they end, by their
// converters, so that the flush at the end has little left to do.) It
// takes its name only whole: whatever stops it first leaves no file and an
// earlier table as it was.
//
// FITS: an empty primary HDU; CATALOGUE, a ZONE column (1J) then the
// columns of a zone's table; ZONES, a row per zone: ZONE, FIRST_ROW (from
// 1), ROWS, ZONE_FILE and ZONE_FILE_SIZE. CSV: a header line
// ZONE,F1,...,F23, then every row.
//
// In sky order (a FITS table whose rows end with HPX29), each zone's rows
// go into sorted runs in a scratch file without a name
// (table_run_destination.h), merged at the end into the table
// (sky_table_end.h), which then has a HEALPIX index after ZONES.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "batch/output/output_format.h"
#include "batch/table/sorted_runs.h"
#include "batch/zone/zone.h"
#include "catalogue/fits_table.h"
#include "platform/converted_file_protocol.h"
#include "platform/status.h"
#include "platform/system.h"

// The interrupt slot of the table's own files; the pieces take the others.
constexpr int table_slot = 0;

// Removes the piece, closes it and lets its slot go.
void remove_piece(system_interface& system, file_id directory, zone_piece& piece);

// Whether the zone's rows are in the table, or would have been: converted,
// not converted for the run stopped, or what stopped it.
bool meant_for_table(const zone_task& task);

// What became of the table at the end of the run.
struct table_end {
  bool written = false;    // named, and its name on disk where flushing
  bool unflushed = false;  // named, but the directory's flush failed after
  status failure;          // the table's own failure at its end, if any
};

class catalogue_table {
 public:
  // directory as the run opened it; the header calls the columns as
  // names has them.
  catalogue_table(system_interface& system, std::string name, output_format format,
                  file_id directory, std::string directory_part, bool flush,
                  const column_names& names = default_column_names(),
                  row_order order = row_order::zone);
  catalogue_table(const catalogue_table&) = delete;
  catalogue_table& operator=(const catalogue_table&) = delete;
  ~catalogue_table();

  // Holds the name, removes the files left beside it, and writes the
  // start of the new file; has the system let go of the earlier table's
  // cached data meanwhile (see below). The failure: "cat.fits: reason".
  status begin(const std::vector<std::string>& left_files);
  // After begin, for a FITS table whose zones to convert are all regular
  // files (a pipe's size is not known before it ends): each zone's place
  // in the new file, from the sizes of the zone files now, the run's
  // start, so that the converters write the rows there at once, and no
  // piece is made. Otherwise nothing: the zones go into pieces. A disk
  // without room for the table stops it now, with that failure.
  status place_rows(std::vector<zone_task>& tasks);
  // The converted zone's rows, at their place already, or its piece
  // copied to the end of the table so far. The piece is the caller's to
  // remove.
  status append(const zone_task& task);
  // After the last zone. When every zone went into the table (complete):
  // its end written, the flush, the rename and the directory's flush.
  // Then each zone meant for it settled by what became of it: converted
  // still when the table was written; unflushed, for the table's
  // failure, when it took its name but its directory's flush failed;
  // else failed, "cat.fits not written".
  table_end end(bool complete, std::vector<zone_task>& tasks);
  // The new file, open while the table is written.
  file_id new_file() const { return replacement_.new_file(); }
  // In sky order, the scratch file of the sorted runs, from begin on;
  // else nullptr.
  run_file* sorted_runs() { return order_ == row_order::sky ? &runs_ : nullptr; }
  // Where the rows' key, HPX29, lies in each row (fits_cell_offset).
  row_key sort_key() const;
  // In sky order, the threads that merge the runs at the end (1 by default).
  void set_merge_threads(int threads) { merge_threads_ = threads; }

  uint64_t rows() const { return rows_; }
  std::size_t zones() const { return index_.size(); }

 private:
  status failed(system_error error) const { return status::of_file(name_, std::move(error)); }
  // The end of the table, then its name.
  status finish();
  // A big table's cached data are let go of when its last handle closes,
  // on the thread that closes it: the earlier table's, after the rename,
  // alone at the end of the run (0.2 s for 1.7 GB on Linux). A thread of
  // its own does it while the zones convert instead, and the memory it
  // gives back is at hand for the new table's. Not while any of the
  // earlier table waits to be written out (a --no-sync run's, just
  // before): the system would write it out first, where the last close
  // throws it away unwritten.
  void drop_replaced_cache();
  void end_dropping();
  // The scratch file of a sky-order table lets go of its pages at its
  // last close, about 0.6 s a GB on Linux: once merged, it is closed on a
  // thread of its own while the table is flushed and named.
  void close_runs_meanwhile();
  void end_closing_runs();

  system_interface& system_;
  std::string name_;
  output_format format_;
  const column_names& names_;
  row_order order_;
  run_file runs_;
  int merge_threads_ = 1;
  file_id directory_;
  std::string directory_part_;
  bool flush_;
  converted_file_replacement replacement_;
  uint64_t position_ = 0;  // where the next piece goes
  uint64_t rows_ = 0;
  fits_checksum data_sum_;
  std::vector<zone_index_entry> index_;
  bool named_ = false;  // the new table took its name, even if its end failed after
  std::thread dropping_;
  std::thread closing_runs_;
};
