/*
 * Reads each word of the command line as one zone file's name or as a comma-separated list of
 * zones and ranges, and adds what it names. zones_ and zone_files_ run in parallel, and listed_
 * gives each zone's index in both, so the three must change together. A word is added whole or not
 * at all: add remembers the size it began with and cuts back to it on any failure.
 */
#include "batch/command_line/zone_list.h"

#include <charconv>

#include "naming/file_names.h"
#include "platform/system.h"

namespace {

// A zone number: decimal digits only, 1 to 2147483647; zone_zero when it
// is 0 (000 too), else not_a_list when it is no number at all.
listing read_zone(std::string_view text, int32_t& zone) {
  // from_chars would accept a minus sign, so the first character must be a digit. A number too
  // large for int32_t is an error there, hence not_a_list.
  if (text.empty() || text.front() < '0' || text.front() > '9') return listing::not_a_list;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), zone);
  if (error != std::errc() || end != text.data() + text.size()) return listing::not_a_list;
  return zone >= 1 ? listing::added : listing::zone_zero;
}

// One item, "7" or "1-288", as its first and last zone: added, or why
// not.
listing read_item(std::string_view item, int32_t& first, int32_t& last) {
  std::string_view::size_type dash = item.find('-');
  if (dash == std::string_view::npos) {
    listing read = read_zone(item, first);
    last = first;
    return read;
  }
  listing from = read_zone(item.substr(0, dash), first);
  listing to = read_zone(item.substr(dash + 1), last);
  // Bad text outranks a zero: "0-x" is not_a_list, "0-5" is zone_zero.
  if (from == listing::not_a_list || to == listing::not_a_list) return listing::not_a_list;
  if (from != listing::added || to != listing::added) return listing::zone_zero;
  return first <= last ? listing::added : listing::range_downward;
}

}  // namespace

std::optional<int32_t> zone_of_zone_file(std::string_view name) {
  std::string_view component = last_path_component(name);
  std::string_view::size_type z = component.rfind('z');
  int32_t zone = 0;
  if (z == std::string_view::npos || read_zone(component.substr(z + 1), zone) != listing::added) {
    return {};
  }
  return zone;
}

listing zone_list::add(std::string_view word) {
  // What this word adds is taken back when a later item of it fails.
  const std::size_t before = zones_.size();
  // Erases the map entries first, while zones_ still holds their keys.
  auto take_back = [&](listing why) {
    for (std::size_t at = before; at < zones_.size(); ++at) listed_.erase(zones_[at]);
    zones_.resize(before);
    zone_files_.resize(before);
    return why;
  };
  // Tried on the whole word before any comma is looked for, so a file name may contain commas.
  if (std::optional<int32_t> zone = zone_of_zone_file(word)) {
    listing added = add_zone(*zone, std::string(word));
    return added == listing::added ? added : take_back(added);
  }
  for (;;) {
    std::string_view::size_type comma = word.find(',');
    int32_t first = 0;
    int32_t last = 0;
    listing read = read_item(word.substr(0, comma), first, last);
    if (read == listing::range_downward) {
      upward_ = std::to_string(last) + "-" + std::to_string(first);
    }
    if (read != listing::added) return take_back(read);
    // Refuses a huge range before adding any of it: 1-100001 differs by 100000 and fails, 1-100000
    // by 99999 and passes.
    if (static_cast<std::size_t>(last - first) >= most_listed_zones) {
      return take_back(listing::too_many);
    }
    // Counts in 64 bits, since an int32_t could not step past a last zone of 2147483647.
    for (int64_t zone = first; zone <= last; ++zone) {
      auto number = static_cast<int32_t>(zone);
      listing added = add_zone(number, zone_file_name(pathz_, number));
      if (added != listing::added) return take_back(added);
    }
    if (comma == std::string_view::npos) return listing::added;
    word.remove_prefix(comma + 1);
  }
}

// A zone listed again with the same zone file, however spelled, keeps its
// first place and name.
listing zone_list::add_zone(int32_t zone, std::string zone_file) {
  auto [place, added] = listed_.try_emplace(zone, zones_.size());
  if (!added && (zone_files_[place->second] == zone_file ||
                 (same_file_ && same_file_(zone_files_[place->second], zone_file)))) {
    return listing::added;
  }
  if (!added) {
    twice_[0] = zone_files_[place->second];
    twice_[1] = std::move(zone_file);
    return listing::zone_listed_twice;
  }
  // Checked after the repeats, so a full list still accepts a zone it has. The entry try_emplace
  // just made must go, as no zone was stored for it.
  if (zones_.size() == most_listed_zones) {
    listed_.erase(place);
    return listing::too_many;
  }
  zones_.push_back(zone);
  zone_files_.push_back(std::move(zone_file));
  return listing::added;
}
