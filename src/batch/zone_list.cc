/*
 * Reads one word of zone numbers and ranges item by item and appends each zone not yet listed. The
 * vector keeps the order and the set tells whether a zone is in it; the two change together, so a
 * refused word is undone from the vector's tail alone.
 */
#include "batch/zone_list.h"

#include <charconv>

namespace {

// A zone number: decimal digits only, 1 to 2147483647.
bool read_zone(std::string_view text, int32_t& zone) {
  // from_chars takes a leading minus itself, so the first character is checked here; a number past
  // 2147483647 comes back as its error.
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), zone);
  return error == std::errc() && end == text.data() + text.size() && zone >= 1;
}

// One item, "7" or "1-288", as its first and last zone.
bool read_item(std::string_view item, int32_t& first, int32_t& last) {
  std::string_view::size_type dash = item.find('-');
  if (dash == std::string_view::npos) {
    if (!read_zone(item, first)) return false;
    last = first;
    return true;
  }
  return read_zone(item.substr(0, dash), first) && read_zone(item.substr(dash + 1), last) &&
         first <= last;
}

}  // namespace

bool zone_list::add(std::string_view word) {
  // What this word adds is taken back when a later item of it fails.
  const std::size_t before = zones_.size();
  auto take_back = [&] {
    for (std::size_t at = before; at < zones_.size(); ++at) listed_.erase(zones_[at]);
    zones_.resize(before);
    return false;
  };
  for (;;) {
    std::string_view::size_type comma = word.find(',');
    int32_t first = 0;
    int32_t last = 0;
    if (!read_item(word.substr(0, comma), first, last)) return take_back();
    // Stops a huge range before any of it is added: 1-100001 differs by 100000 and is refused,
    // 1-100000 goes on.
    if (static_cast<std::size_t>(last - first) >= most_listed_zones) return take_back();
    // Counted in 64 bits, as a range that ends at 2147483647 would overflow an int32_t on its last
    // step.
    for (int64_t zone = first; zone <= last; ++zone) {
      if (listed_.insert(static_cast<int32_t>(zone)).second) {
        zones_.push_back(static_cast<int32_t>(zone));
      }
      if (zones_.size() > most_listed_zones) return take_back();
    }
    if (comma == std::string_view::npos) return true;
    // After a trailing comma the rest is empty, which read_zone refuses.
    word.remove_prefix(comma + 1);
  }
}
