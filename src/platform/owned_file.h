// An open file that closes itself: it owns the handle a system call gave
// and closes it through the same system when it goes, so that no path
// out of the code that opened it leaves it open. Move-only. Where a
// close's failure matters (a file written), close() closes it now and
// gives that failure; a file closed so is not closed again.
#pragma once

#include <utility>

#include "platform/system.h"

class [[nodiscard]] owned_file {
 public:
  owned_file() = default;
  // Owns handle, no_file for none.
  owned_file(system_interface& system, file_id handle) : system_(&system), handle_(handle) {}
  owned_file(owned_file&& other) noexcept
      : system_(other.system_), handle_(std::exchange(other.handle_, no_file)) {}
  owned_file& operator=(owned_file&& other) noexcept {
    if (this != &other) {
      (void)close();
      system_ = other.system_;
      handle_ = std::exchange(other.handle_, no_file);
    }
    return *this;
  }
  owned_file(const owned_file&) = delete;
  owned_file& operator=(const owned_file&) = delete;
  // A close that fails here is lost: the file was only read, or its
  // failure has been told already.
  ~owned_file() { (void)close(); }

  file_id get() const { return handle_; }
  bool is_open() const { return handle_ != no_file; }

  // Closes it now (nothing when none is open): the failure of the close.
  system_error close() {
    if (handle_ == no_file) return {};
    return system_->close_file(std::exchange(handle_, no_file));
  }

 private:
  system_interface* system_ = nullptr;
  file_id handle_ = no_file;
};

// The file an open gave, owned; none when the open failed.
inline owned_file owned(system_interface& system, const opened_file& opened) {
  return opened.error ? owned_file() : owned_file(system, opened.value.handle);
}
