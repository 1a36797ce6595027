// A zone's rows into sorted runs, which count once the zone commits.
#include "batch/table/table_run_destination.h"

table_run_destination::table_run_destination(const zone_job& job, run_file& runs, row_key key,
                                             std::size_t chunk_bytes)
    : name_(job.converted_file_name),
      zone_place_(job.listed_place),
      runs_(runs),
      key_(key),
      chunk_bytes_(chunk_bytes) {}

status table_run_destination::begin() {
  // A fresh writer for each begin, so runs of an earlier attempt are not carried over; write and
  // commit need it to exist.
  writer_ = std::make_unique<run_writer>(runs_, key_, zone_place_, chunk_bytes_);
  return {};
}

system_error table_run_destination::write(const char* bytes, int32_t size) {
  return writer_->add(bytes, static_cast<std::size_t>(size));
}

system_error table_run_destination::write_at(const char* /*bytes*/, int32_t /*size*/,
                                             uint64_t /*position*/) {
  // The bytes already given may have been sorted into a run, so a position in the zone's rows no
  // longer tells where they lie.
  return {1, error_kind::other, "rows of a sorted table written again"};
}

status table_run_destination::commit(const written_rows& rows, zone_result& converted) {
  // Writes the last, perhaps partly filled chunk, and must precede runs(); on failure none of the
  // zone's runs are added.
  if (system_error error = writer_->finish()) return status::of_file(name_, std::move(error));
  runs_.add(writer_->runs());
  writer_.reset();
  converted.piece.bytes = rows.bytes;
  converted.piece.data_sum = rows.data_sum;
  converted.piece.zone_file_bytes = rows.zone_file_bytes;
  return {};
}

void table_run_destination::judge(zone_result& failed) const {
  if (failed.error.kind == error_kind::disk_full) failed.stops_run = true;
}
