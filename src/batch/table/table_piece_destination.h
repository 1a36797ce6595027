// A piece of the catalogue table: the zone's rows in a file of their own
// beside the table (CSV, whose lines differ in length, or a zone on a
// pipe), named as the table's new file is and held in the converter's
// slot, so that an interrupt removes it and a later run knows it for one
// left. Not flushed: the table is, once the reporter has appended it.
// Committed, the piece is the zone's (zone_result::piece), open for
// reading until appended; aborted, or ended uncommitted, it is removed.
#pragma once

#include <string>

#include "batch/output/row_destination.h"
#include "batch/zone/zone.h"
#include "platform/system.h"

class table_piece_destination final : public row_destination {
 public:
  // table: the table's name; directory: as the run opened it; slot: the
  // piece's; like: the table's new file, whose permissions it takes.
  table_piece_destination(system_interface& system, std::string table, file_id directory, int slot,
                          file_id like);
  ~table_piece_destination() override { abort(); }

  const std::string& name() const override { return table_; }
  status begin() override;
  bool takes_table_rows(output_format /*format*/) const override { return true; }
  system_error write(const char* bytes, int32_t size) override;
  system_error write_at(const char* bytes, int32_t size, uint64_t position) override;
  status commit(const written_rows& rows, zone_result& converted) override;
  void abort() override;
  // The table's disk, full for this zone's rows, is full for every zone's.
  void judge(zone_result& failed) const override;

 private:
  system_interface& system_;
  std::string table_;
  file_id directory_;
  file_id like_;
  zone_piece piece_;
};
