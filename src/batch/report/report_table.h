// The table --report writes for scripts: a header line, then one line per
// zone in the order listed, the fields separated by tabs:
//
//   zone  zone_file  converted_file  stars  status  reason
//
// stars is empty for a zone not converted; status is one of converted,
// missing, failed, refused, skipped, unflushed (written, but its new name
// may not be on disk yet). A backslash, tab, line feed or
// carriage return inside a field is written as \\, \t, \n or \r, so that
// every line is one zone whatever the names hold.
#pragma once

#include <string>
#include <vector>

#include "batch/zone/zone.h"
#include "platform/owned_file.h"
#include "platform/status.h"
#include "platform/system.h"

// The table's lines, each ended by '\n'.
std::string report_table(const std::vector<zone_outcome>& outcomes);

// Where the table goes: standard output for "-", else a file, created or
// emptied when the run starts, so that a report that cannot be made stops
// the run before any zone is converted, and written when it ends.
class report_destination {
 public:
  explicit report_destination(system_interface& system) : system_(system) {}
  report_destination(const report_destination&) = delete;
  report_destination& operator=(const report_destination&) = delete;

  // Opens the destination; failed, in words without "zoneconv: ", when it
  // cannot be.
  status open(const std::string& name);
  // Writes the table and closes the file.
  status write(const std::vector<zone_outcome>& outcomes);

 private:
  system_interface& system_;
  std::string name_;
  owned_file file_;  // closed when the run ends before the table is written
};
