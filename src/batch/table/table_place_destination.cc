// A zone's place in the table: its blocks written at the place, and its
// range flushed on commit, where flushing.
#include "batch/table/table_place_destination.h"

table_place_destination::table_place_destination(system_interface& system, const zone_job& job,
                                                 bool flush)
    : system_(system),
      name_(job.converted_file_name),
      table_(job.table),
      place_(job.table_at),
      zone_file_size_(job.zone_file_size),
      flush_(flush) {}

system_error table_place_destination::write(const char* bytes, int32_t size) {
  // Successive writes follow one another from the zone's place: with place_ 1000, writes of 300
  // and 200 bytes land at 1000 and 1300.
  system_error error = system_.write_file_at(table_, bytes, size, place_ + written_);
  written_ += static_cast<uint64_t>(size);
  return error;
}

system_error table_place_destination::write_at(const char* bytes, int32_t size, uint64_t position) {
  // Position counts from the zone's first byte, not the table's, and written_ stays put, so a
  // later write still goes where the last one ended.
  return system_.write_file_at(table_, bytes, size, place_ + position);
}

status table_place_destination::commit(const written_rows& rows, zone_result& converted) {
  if (flush_) {
    // Done before converted is filled in, so a failed flush reports no sizes or sum for the zone.
    if (status flushed =
            status::of_file(name_, system_.flush_file_part(table_, place_, rows.bytes));
        flushed.failed()) {
      return flushed;
    }
  }
  converted.piece.bytes = rows.bytes;
  converted.piece.data_sum = rows.data_sum;
  // The size comes from the job, not from rows.
  converted.piece.zone_file_bytes = zone_file_size_;
  return {};
}

void table_place_destination::judge(zone_result& failed) const {
  if (failed.error.kind == error_kind::disk_full) failed.stops_run = true;
}
