// Where a zone's rows go: a converted file that replaces the earlier one,
// standard output, the zone's place in the table's file, or a piece of
// the table. Chosen once for each zone; the record output hands it each
// full block, so that no record asks where its bytes go. Every step is
// taken in this order: begin, the blocks (and, for a file of its own in a
// format that writes its header again, that header at its place), then
// commit, or abort after any failure, which leaves no file made for the
// zone and what was there as it was.
#pragma once

#include <cstdint>
#include <string>

#include "batch/output/output_format.h"
#include "batch/zone/zone.h"
#include "platform/status.h"
#include "platform/system_error.h"

// What the record output wrote of a zone: its bytes, their FITS checksum,
// and the bytes of the zone file they came from.
struct written_rows {
  uint64_t bytes = 0;
  uint32_t data_sum = 0;
  uint64_t zone_file_bytes = 0;
};

// No limit on the bytes read of a zone file: to its end.
constexpr uint64_t whole_zone_file = UINT64_MAX;

class row_destination {
 public:
  row_destination() = default;
  row_destination(const row_destination&) = delete;
  row_destination& operator=(const row_destination&) = delete;
  virtual ~row_destination() = default;

  // The name its failures give: the converted file's, the table's, or
  // "standard output".
  virtual const std::string& name() const = 0;
  // Made ready for the rows: a name held, a file made beside it.
  virtual status begin() = 0;
  // Whether the rows are a table's, each with its zone first and nothing
  // before or after them; else they are a file's own, with the format's
  // headers.
  virtual bool takes_table_rows(output_format format) const = 0;
  // The most of the zone file to read: what a place of fixed size holds.
  virtual uint64_t zone_bytes_to_read() const { return whole_zone_file; }
  // The next bytes, after those written before.
  virtual system_error write(const char* bytes, int32_t size) = 0;
  // Bytes again at their place among those written: a header with its
  // row count.
  virtual system_error write_at(const char* bytes, int32_t size, uint64_t position) = 0;
  // Every row written: they are kept, where flushing, on disk, and the
  // zone's result says what the run needs of them (a table's piece, a new
  // name to flush).
  virtual status commit(const written_rows& rows, zone_result& converted) = 0;
  // After a failure at any step: whatever begin made goes.
  virtual void abort() = 0;
  // What the zone's failure means beyond the zone: whether every zone
  // after it would meet it too, or standard output was lost.
  virtual void judge(zone_result& failed) const = 0;
};
