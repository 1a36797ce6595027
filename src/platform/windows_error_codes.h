// The Windows system error codes the program names: Windows gives them
// itself, the POSIX layer makes them from errno, and the dialogue's I/O
// error numbers and failure report take them as they are. The policy above
// the platform branches on the kind of a failure, not on these.
#pragma once

#include <cstdint>

#include "platform/system_error.h"

constexpr int32_t error_file_not_found = 2;
constexpr int32_t error_path_not_found = 3;
constexpr int32_t error_too_many_open_files = 4;
constexpr int32_t error_access_denied = 5;
constexpr int32_t error_invalid_handle = 6;
constexpr int32_t error_not_enough_memory = 8;
constexpr int32_t error_not_ready = 21;
// "A device attached to the system is not functioning": what the POSIX
// layer gives for an errno it has no code for.
constexpr int32_t error_gen_failure = 31;
constexpr int32_t error_sharing_violation = 32;
constexpr int32_t error_handle_eof = 38;  // reached the end of the file
constexpr int32_t error_file_exists = 80;
constexpr int32_t error_invalid_parameter = 87;
constexpr int32_t error_broken_pipe = 109;  // reading a pipe whose writing end has closed
constexpr int32_t error_disk_full = 112;
constexpr int32_t error_no_data = 232;  // writing a pipe that is being closed
constexpr int32_t error_invalid_access = 998;
constexpr int32_t error_io_device = 1117;

// The kind of the failure a Windows code tells: on Windows, and in the
// tests' substitute, which fakes failures by their codes.
constexpr error_kind kind_of_windows_code(int32_t code) {
  switch (code) {
    case 0:
      return error_kind::none;
    case error_file_not_found:
      return error_kind::file_not_found;
    case error_path_not_found:
      return error_kind::path_not_found;
    case error_access_denied:
      return error_kind::access_denied;
    case error_sharing_violation:
      return error_kind::in_use;
    case error_file_exists:
      return error_kind::exists;
    case error_disk_full:
      return error_kind::disk_full;
    case error_too_many_open_files:
      return error_kind::too_many_open_files;
    case error_broken_pipe:
      return error_kind::broken_pipe;
    case error_no_data:
      return error_kind::pipe_closing;
    default:
      return error_kind::other;
  }
}
