/*
 * Gives a zone's status its name and derives a status from a result, where an empty message alone
 * means converted, even if zone_file_missing is set.
 */
#include "batch/zone/zone.h"

std::string_view status_name(zone_status status) {
  switch (status) {
    case zone_status::to_convert:
      return "to_convert";
    case zone_status::converted:
      return "converted";
    // Shares its name with missing, so the name cannot tell the two apart.
    case zone_status::left_out:
    case zone_status::missing:
      return "missing";
    case zone_status::failed:
      return "failed";
    case zone_status::refused:
      return "refused";
    case zone_status::unflushed:
      return "unflushed";
    case zone_status::skipped:
      break;
  }
  return "skipped";
}

zone_status status_of(const zone_result& result) {
  if (result.message.empty()) return zone_status::converted;
  return result.zone_file_missing ? zone_status::missing : zone_status::failed;
}
