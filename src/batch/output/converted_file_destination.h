// A zone's converted file, replaced by the converted-file protocol
// (platform/converted_file_protocol.h): the name held, the files killed
// runs left beside it removed, the new file made beside it and written,
// flushed, then put in the name's place. Aborted, or ended uncommitted,
// it removes the new file and leaves the earlier converted file as it
// was.
#pragma once

#include <string>
#include <vector>

#include "batch/output/row_destination.h"
#include "platform/converted_file_protocol.h"
#include "platform/system.h"

class converted_file_destination final : public row_destination {
 public:
  // directory: as open_directory opened it, or no_file for whole names;
  // left_files: those beside the converted file that runs ended while
  // writing it may have left; slot: the converter's. With flush, the new
  // file and its new name reach the disk before the commit ends. closer,
  // if any, closes the file it replaces.
  converted_file_destination(system_interface& system, std::string name,
                             std::vector<std::string> left_files, file_id directory, int slot,
                             bool flush, file_closer* closer = nullptr);

  const std::string& name() const override { return name_; }
  status begin() override;
  bool takes_table_rows(output_format /*format*/) const override { return false; }
  system_error write(const char* bytes, int32_t size) override;
  system_error write_at(const char* bytes, int32_t size, uint64_t position) override;
  status commit(const written_rows& rows, zone_result& converted) override;
  void abort() override { replacement_.abandon(); }
  void judge(zone_result& failed) const override { failed.stops_run = refused_by_directory_; }

 private:
  system_interface& system_;
  std::string name_;
  std::vector<std::string> left_files_;
  bool flush_;
  file_closer* closer_;
  converted_file_replacement replacement_;
  // The directory refused the new file, or the hold of a name not there:
  // every later zone's would be refused too.
  bool refused_by_directory_ = false;
};
