// A zone's place in the catalogue table's new file (a FITS table whose
// zones' sizes were known before any was read): the rows written there by
// positioned writes, as every converter writes its own zone's range of
// the one file at once, and no more of the zone file read than it held
// when the run began. With flush, the zone's range is flushed as it ends,
// as a zone's own file would be: the table's flush at the end then has
// only the rest to do, where it would otherwise write the whole table out
// alone while the converters wait. Nothing to remove on abort: the table
// takes its name only whole.
#pragma once

#include <cstdint>
#include <string>

#include "batch/output/row_destination.h"
#include "batch/zone/zone.h"
#include "platform/system.h"

class table_place_destination final : public row_destination {
 public:
  // job: a zone with its place in the table (zone_job::table).
  table_place_destination(system_interface& system, const zone_job& job, bool flush);

  const std::string& name() const override { return name_; }
  status begin() override { return {}; }
  bool takes_table_rows(output_format /*format*/) const override { return true; }
  uint64_t zone_bytes_to_read() const override { return zone_file_size_; }
  system_error write(const char* bytes, int32_t size) override;
  system_error write_at(const char* bytes, int32_t size, uint64_t position) override;
  status commit(const written_rows& rows, zone_result& converted) override;
  void abort() override {}
  // The table's disk, full for this zone's rows, is full for every zone's.
  void judge(zone_result& failed) const override;

 private:
  system_interface& system_;
  std::string name_;
  file_id table_;
  uint64_t place_;
  uint64_t zone_file_size_;
  bool flush_;
  uint64_t written_ = 0;
};
