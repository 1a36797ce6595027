// What a step of the program that may fail ends in: done, or failed, with
// the failure in the words the program says it in ("cat.fits: No space
// left on device", without "zoneconv: ") and, where the system refused a
// request, the system's error behind those words, for the policy that
// branches on what the failure was. Done has no words and allocates
// nothing.
#pragma once

#include <string>
#include <utility>

#include "platform/system_error.h"

class [[nodiscard]] status {
 public:
  // Done.
  status() = default;

  // Failed, in the program's own words; error is the system's failure
  // behind them, none when the program found the fault itself.
  static status failure(std::string message, system_error error = {}) {
    status failed;
    failed.failed_ = true;
    failed.message_ = std::move(message);
    failed.error_ = std::move(error);
    return failed;
  }
  // The system's failure of a request for the file: "file: reason"; done
  // when error is none.
  static status of_file(const std::string& file, system_error error) {
    if (!error) return {};
    std::string message = file + ": " + error.reason;
    return failure(std::move(message), std::move(error));
  }

  bool ok() const { return !failed_; }
  bool failed() const { return failed_; }
  // Empty when done.
  const std::string& message() const { return message_; }
  const system_error& error() const { return error_; }

 private:
  bool failed_ = false;
  std::string message_;
  system_error error_;
};
