/*
 * Sorts the outcomes of a run into counts and zone lists in one pass, then builds the closing line
 * clause by clause, leaving out the optional clauses that have nothing to tell. The plurals of
 * zones, stars and bytes come from one helper, and the zone lists from one formatter that keeps
 * the order given. Nothing is kept between calls.
 */
#include "batch/report/run_summary.h"

#include <cstdint>

namespace {

// "1 zone", "2 zones".
std::string counted(uint64_t count, std::string_view thing) {
  std::string text = std::to_string(count) + " " + std::string(thing);
  if (count != 1) text += 's';
  return text;
}

}  // namespace

std::string star_count(uint64_t stars) { return counted(stars, "star"); }

// The count must not be negative, as the cast to unsigned would make it a huge number. No line end
// is added.
std::string ignored_bytes_text(const std::string& zone_file, int32_t bytes) {
  return zone_file + ": " + counted(static_cast<uint64_t>(bytes), "byte") +
         " after the last whole record ignored";
}

std::string pasteable_zone_list(const std::vector<int32_t>& zones) {
  std::string list;
  for (std::size_t first = 0; first < zones.size();) {
    std::size_t last = first;
    // The INT32_MAX test comes before the addition because adding 1 to that zone would overflow. A
    // repeated zone ends the run: 5,5 stays "5,5".
    while (last + 1 < zones.size() && zones[last] != INT32_MAX &&
           zones[last + 1] == zones[last] + 1)
      ++last;
    if (!list.empty()) list += ',';
    list += std::to_string(zones[first]);
    if (last - first >= 2) {
      list += '-' + std::to_string(zones[last]);
    } else {
      // A run of two is written singly: for 17,18 only 17 goes out now, and the next turn starts
      // at 18.
      last = first;
    }
    first = last + 1;
  }
  return list;
}

std::string summary_line(const std::vector<zone_outcome>& outcomes, bool dry_run) {
  uint64_t converted = 0;
  uint64_t stars = 0;
  uint64_t skipped = 0;
  uint64_t unflushed = 0;
  std::vector<int32_t> not_converted;
  std::vector<int32_t> not_there;
  std::vector<int32_t> again;  // the zones not converted and those unflushed
  for (const zone_outcome& outcome : outcomes) {
    if (outcome.status == zone_status::left_out) {
      not_there.push_back(outcome.zone);
    } else if (outcome.status == zone_status::converted) {
      ++converted;
      stars += outcome.stars;
    } else if (outcome.status == zone_status::skipped) {
      ++skipped;
    } else if (outcome.status == zone_status::unflushed) {
      ++unflushed;
      again.push_back(outcome.zone);
    } else {
      // Takes every status not named above, so a new one counts as not converted until it gets a
      // branch.
      not_converted.push_back(outcome.zone);
      again.push_back(outcome.zone);
    }
  }
  std::string line = dry_run ? "zoneconv: dry run, nothing written: " : "zoneconv: ";
  // Without the second test an empty run would match here, 0 being equal to 0.
  if (skipped == outcomes.size() && skipped > 0) {
    return line +
           "nothing to do: " + (skipped == 1 ? "1 zone" : "all " + counted(skipped, "zone")) +
           " already converted\n";
  }
  std::string_view verb = dry_run ? " to convert, " : " converted, ";
  if (converted == outcomes.size()) {
    line += converted == 1 ? "1 zone" : "all " + counted(converted, "zone");
  } else {
    line += std::to_string(converted) + " of " + counted(outcomes.size(), "zone");
  }
  line += std::string(verb) + counted(stars, "star");
  if (skipped > 0) line += ", " + std::to_string(skipped) + (dry_run ? " to skip" : " skipped");
  if (unflushed > 0) {
    line += ", " + std::to_string(unflushed) +
            (unflushed == 1 ? " written but its new name" : " written but their new names") +
            " may not be on disk yet";
  }
  if (!not_converted.empty()) line += "; not converted: " + pasteable_zone_list(not_converted);
  // Unflushed and unconverted zones share this list in outcome order, so they can join up: 17 and
  // 19 failed with 18 unflushed gives "not converted: 17,19" but "to convert again: 17-19".
  if (unflushed > 0) line += "; to convert again: " + pasteable_zone_list(again);
  if (!not_there.empty()) line += "; not there: " + pasteable_zone_list(not_there);
  return line + "\n";
}
