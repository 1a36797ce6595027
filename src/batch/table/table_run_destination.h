// A zone's rows for a table in sky order: collected in bounded chunks,
// each sorted by its key and written as a run to the table's scratch file
// (sorted_runs.h). The runs count for the table only once the zone
// commits: a zone converted again (for want of descriptors) leaves its
// first runs unused. Nothing to remove on abort: the scratch file has no
// name, and the table takes its name only whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "batch/output/row_destination.h"
#include "batch/table/sorted_runs.h"
#include "batch/zone/zone.h"

// What each zone's chunk holds at most, before it is sorted and written:
// with eight converters, some 20 MiB of memory in all.
constexpr std::size_t sorted_chunk_bytes = std::size_t{2} << 20;

class table_run_destination final : public row_destination {
 public:
  // job: a zone of the table, with its place in the list.
  table_run_destination(const zone_job& job, run_file& runs, row_key key,
                        std::size_t chunk_bytes = sorted_chunk_bytes);

  const std::string& name() const override { return name_; }
  status begin() override;
  bool takes_table_rows(output_format /*format*/) const override { return true; }
  system_error write(const char* bytes, int32_t size) override;
  // Table rows are never written again: refused.
  system_error write_at(const char* bytes, int32_t size, uint64_t position) override;
  status commit(const written_rows& rows, zone_result& converted) override;
  void abort() override { writer_.reset(); }
  // The table's disk, full for this zone's runs, is full for every zone's.
  void judge(zone_result& failed) const override;

 private:
  std::string name_;
  uint32_t zone_place_;
  run_file& runs_;
  row_key key_;
  std::size_t chunk_bytes_;
  std::unique_ptr<run_writer> writer_;
};
