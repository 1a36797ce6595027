// The converted-file protocol: how a converted file is written so that it
// takes its name only when complete and flushed, and no run, whatever
// signal or failure comes, leaves a file behind or a file half written
// under the name. Written once here over the system's primitives
// (system.h); where the systems differ (a lock or a sharing mode holds a
// file; Windows renames with write-through and holds the directory open
// instead of looking names up in it) the primitive says so, not this.
//
//   hold the name         hold_name            (as the dialogue holds it;
//                                              a regular file only)
//   remove what was left  remove_unless_held   (files no writer holds)
//   create beside         create_exclusive     (a name of its own, held)
//   write, flush          write_file, flush_file
//   replace               replace_held         (one step; write-through)
//   flush the directory   flush_directory      (once for all new names;
//                         flush_file_system where it is refused)
//
// Every file made or put in place is so within a change of the writer's
// interrupt slot (interrupt.h), so that an interrupt removes what is not
// in place yet. The dialogue writes its converted file in place instead
// (create_for_writing), as it always has.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/interrupt.h"
#include "platform/system.h"

class file_closer;

// How a step of the protocol ended: done, refused by the system, stopped
// by an interrupt, refused because another writer holds the name, or
// because the name is no regular file (its kind), which is never replaced.
struct [[nodiscard]] protocol_step {
  system_error error;
  bool interrupted = false;
  bool in_use = false;
  entry_kind not_regular = entry_kind::absent;

  bool done() const {
    return !error && !interrupted && !in_use && not_regular == entry_kind::absent;
  }
};

// One converted file while a new one is written beside it to take its
// place. Made by a writer with a slot of its own; whatever is not put in
// place by replace() goes when this ends.
class converted_file_replacement {
 public:
  // directory: as open_directory opened it, or no_file for whole names.
  converted_file_replacement(system_interface& system, std::string name, file_id directory,
                             int slot)
      : system_(system), name_(std::move(name)), directory_(directory), slot_(slot) {}
  converted_file_replacement(const converted_file_replacement&) = delete;
  converted_file_replacement& operator=(const converted_file_replacement&) = delete;
  ~converted_file_replacement();

  // Holds the name against other writers.
  protocol_step hold_name();
  // Removes the files that runs ended while writing this one left beside
  // it, unless a writer still holds them. After hold_name: no writer of
  // this name can be making any of them then.
  void remove_left(const std::vector<std::string>& left_files);
  // Makes the new file beside it, open for writing as new_file().
  protocol_step create_beside();
  file_id new_file() const { return new_file_; }
  // The file the name holds, which the new file will replace; no_file
  // when there was none (or nothing there can be held).
  file_id replaced_file() const { return held_.created ? no_file : held_.handle; }
  // The complete new file takes the name, and is then closed; refused
  // (not_regular) when the name has become no regular file since it was
  // held, which is then left as it is. With
  // write_through, the system records the new name before it returns,
  // where it can (else flush_directory does, for all of them). The
  // replaced file, where the system left it open, goes to closer, or is
  // closed at once without one.
  protocol_step replace(bool write_through, file_closer* closer = nullptr);
  // Removes the new file, unless it took the name, and lets the name go,
  // leaving what it holds as it was; nothing more after the first time.
  void abandon();

 private:
  system_interface& system_;
  std::string name_;
  file_id directory_;
  int slot_;
  name_holding held_;
  std::string new_name_;        // the new file's name while it is there
  file_id new_file_ = no_file;  // the new file, open until it has the name
  bool abandoned_ = false;
};

// The files in the directory that runs ended while converting left there,
// by the stem of their names (temporary_stem_of of the converted file's
// name); directory as open_directory opened it.
std::unordered_map<std::string, std::vector<std::string>> left_files_by_stem(
    system_interface& system, file_id directory, const std::string& directory_part);

// A new name that a replacement put in the directory (as open_directory
// opened it), name, brought to stable storage: by the directory's flush,
// or, where that is refused for want of access (a directory that may be
// written and searched but not read), by the file system's. The failure
// of the last flush tried, if both failed.
system_error flush_new_name(system_interface& system, file_id directory,
                            const std::string& directory_part, const std::string& name);

// The new names that replacements put in one directory, brought to stable
// storage: one flush serves every name put in place before it began, so
// that writers that end together share it. Counted from any thread;
// flushed from one.
class new_names_flush {
 public:
  explicit new_names_flush(system_interface& system) : system_(system) {}

  // After each replacement: its number, from 1.
  uint64_t count_replacement() { return replaced_.fetch_add(1) + 1; }
  // Makes sure that the replacement numbered replaced, which named name,
  // is on disk in the directory (as flush_new_name does); the failure of
  // the flush it needed, if that failed.
  system_error make_sure_of(uint64_t replaced, file_id directory, const std::string& directory_part,
                            const std::string& name);

 private:
  system_interface& system_;
  std::atomic<uint64_t> replaced_{0};
  uint64_t flushed_through_ = 0;  // the count before the last flush that succeeded
};
