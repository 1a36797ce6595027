#include "batch/command_line/listed_files.h"

#include <string_view>

namespace {

// The most links followed from one name, as Linux follows them.
constexpr int most_links = 40;

}  // namespace

void listed_files::add(const std::string& name, std::size_t number) {
  if (auto identity = system_.identity_of(name)) by_identity_.emplace(*identity, number);
  // A symbolic link is also the file where its target would be made, there
  // or not yet (a link that dangles): each name of a chain of links.
  std::string named = name;
  for (int links = 0; links <= most_links; ++links) {
    if (auto where = place_of(named)) by_place_.emplace(std::move(*where), number);
    std::optional<std::string> target = system_.link_target(named);
    if (!target) break;
    named = std::move(*target);
  }
}

std::optional<std::size_t> listed_files::find(const std::string& name) const {
  if (auto identity = system_.identity_of(name)) {
    auto found = by_identity_.find(*identity);
    if (found != by_identity_.end()) return found->second;
  }
  if (auto where = place_of(name)) {
    auto found = by_place_.find(*where);
    if (found != by_place_.end()) return found->second;
  }
  return std::nullopt;
}

std::optional<std::size_t> listed_files::find(const file_identity& identity) const {
  auto found = by_identity_.find(identity);
  if (found == by_identity_.end()) return std::nullopt;
  return found->second;
}

// Nothing when the directory is not there: no file can be made there.
std::optional<listed_files::place> listed_files::place_of(const std::string& name) const {
  std::string_view component = last_path_component(name);
  std::string directory = name.substr(0, name.size() - component.size());
  std::optional<file_identity> found = system_.identity_of(directory.empty() ? "./" : directory);
  if (!found) return std::nullopt;
  return place{*found, component_as_compared(component)};
}
