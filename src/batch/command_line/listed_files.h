// The files a run names, found again under any other name: by identity
// where the file is there (another spelling, a hard or a symbolic link),
// and by place where it may not be there yet (its directory by identity,
// its last component as the file system compares names; a symbolic link
// that dangles at the place of its target too), so that a name is known
// as one of them before any of them is written.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/system.h"

class listed_files {
 public:
  explicit listed_files(system_interface& system) : system_(system) {}

  // Lists the file name designates, as number.
  void add(const std::string& name, std::size_t number);

  // The number of the listed file name designates, if any.
  std::optional<std::size_t> find(const std::string& name) const;
  // The number of the listed file that is there with this identity, if
  // any: for a file known by what is open on it, not by a name.
  std::optional<std::size_t> find(const file_identity& identity) const;

 private:
  using place = std::pair<file_identity, std::string>;
  std::optional<place> place_of(const std::string& name) const;

  system_interface& system_;
  std::map<file_identity, std::size_t> by_identity_;
  std::map<place, std::size_t> by_place_;
};
