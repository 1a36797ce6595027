// Standard output as where a zone's rows go (--stdout): each block written
// there as it fills: the rows of a format that makes tables of many zones
// each led by its derived columns, as a table's (output_format.h), those
// of any other format as in a file of their own. Nothing is made, kept or
// removed; a write it refuses is standard output lost.
#pragma once

#include <string>

#include "batch/output/row_destination.h"
#include "platform/system.h"

class standard_output_destination final : public row_destination {
 public:
  explicit standard_output_destination(system_interface& system) : system_(system) {}

  const std::string& name() const override { return name_; }
  status begin() override { return {}; }
  bool takes_table_rows(output_format format) const override {
    return format_entry(format).many_zones();
  }
  system_error write(const char* bytes, int32_t size) override;
  // What a file on standard output allows; a pipe refuses it.
  system_error write_at(const char* bytes, int32_t size, uint64_t position) override;
  status commit(const written_rows& /*rows*/, zone_result& /*converted*/) override { return {}; }
  void abort() override {}
  void judge(zone_result& failed) const override { failed.output_failed = lost_; }

 private:
  system_interface& system_;
  std::string name_ = "standard output";
  bool lost_ = false;  // a write refused
};
