// The zones a batch conversion is given on its command line: zone numbers
// and ranges (7, 1-288), several joined by commas (1-288,300), in one word
// or several; or zone files by their names (zones/z007), each the zone of
// the digits after the last "z" of its last component.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// More zones than any catalogue has: a list that names more is refused
// rather than held in memory.
constexpr std::size_t most_listed_zones = 100000;

// The zone of a zone file's name: z and the digits to the end of its last
// component, from 1 to 2147483647 ("zones/z007" is zone 7).
std::optional<int32_t> zone_of_zone_file(std::string_view name);

enum class listing {
  added,
  not_a_list,         // neither zones nor a zone file's name
  zone_zero,          // a zone 0, where zones start at 1
  range_downward,     // a range whose last zone is before its first ("3-1")
  too_many,           // more than most_listed_zones in all
  zone_listed_twice,  // a zone already listed with another zone file
};

// The zones in the order they are listed, each once (at its first place),
// with the names of their zone files. Adding a word costs time in
// proportion to the zones it names, however many words came before.
class zone_list {
 public:
  // Whether two names of zone files are one file (another spelling, a
  // link): a zone listed again with its zone file so named is that zone
  // listed twice, not two zone files for it.
  using same_file_test = std::function<bool(const std::string&, const std::string&)>;

  // Zones listed by number are read from pathz, "z" and their digits.
  // Without a same_file test only the same name is the same file.
  explicit zone_list(std::string pathz, same_file_test same_file = {})
      : pathz_(std::move(pathz)), same_file_(std::move(same_file)) {}

  // Zone numbers are decimal, from 1 to 2147483647; a range runs upward.
  // Anything but added leaves the list unchanged.
  listing add(std::string_view word);

  const std::vector<int32_t>& zones() const { return zones_; }
  const std::vector<std::string>& zone_files() const { return zone_files_; }

  // After zone_listed_twice: the zone file it was listed with first, and
  // the other.
  const std::string& first_zone_file() const { return twice_[0]; }
  const std::string& other_zone_file() const { return twice_[1]; }
  // After range_downward: the range the other way round ("1-3" for "3-1").
  const std::string& upward_range() const { return upward_; }

 private:
  listing add_zone(int32_t zone, std::string zone_file);

  std::string pathz_;
  same_file_test same_file_;
  std::vector<int32_t> zones_;
  std::vector<std::string> zone_files_;
  std::unordered_map<int32_t, std::size_t> listed_;  // each zone's place
  std::string twice_[2];
  std::string upward_;
};
