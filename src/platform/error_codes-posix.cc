// The errno values a run can meet, as the system error codes the failure
// report knows; the table is the one place this mapping is written down.
#include "platform/error_codes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

struct errno_row {
  int errno_value;
  int32_t code;
};

// An errno is turned into the code of its first row.
// clang-format off
constexpr errno_row errno_table[] = {
    {ENOENT, error_file_not_found},
    {ENOENT, error_path_not_found},  // a directory on the path, see open_error_code
    {ENOTDIR, error_path_not_found},
    {ENAMETOOLONG, error_path_not_found},  // a name the file system refuses
    {ELOOP, error_path_not_found},         // links that never end
    {EMFILE, error_too_many_open_files},
    {ENFILE, error_too_many_open_files},
    {EACCES, error_access_denied},
    {EPERM, error_access_denied},
    {EISDIR, error_access_denied},
    {EROFS, error_access_denied},
    {EBADF, error_invalid_handle},
    {ENOMEM, error_not_enough_memory},
    {EBUSY, error_sharing_violation},
    {ETXTBSY, error_sharing_violation},
    {EEXIST, error_file_exists},
    {EINVAL, error_invalid_parameter},
    {ESPIPE, error_invalid_parameter},
    {EOVERFLOW, error_invalid_parameter},
    {ENOSPC, error_disk_full},
    {EDQUOT, error_disk_full},
    {EFBIG, error_disk_full},
    {EPIPE, error_no_data},   // the pipe is being closed
    {EAGAIN, error_no_data},  // no data on a pipe that does not wait
    {EIO, error_io_device},
    {ENXIO, error_not_ready},
    {ENODEV, error_not_ready},
    {EFAULT, error_invalid_access},
};
// clang-format on

// strerror_r's text, from the GNU function or the POSIX one.
[[maybe_unused]] std::string reason_text(const char* text, const char* /*buffer*/) { return text; }
[[maybe_unused]] std::string reason_text(int error, const char* buffer) {
  return error == 0 ? buffer : "unknown error";
}

bool parent_directory_exists(const std::string& name) {
  std::string::size_type slash = name.find_last_of('/');
  if (slash == std::string::npos) return true;  // the current directory
  std::string parent = slash == 0 ? "/" : name.substr(0, slash);
  struct stat status;
  return stat(parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

int32_t system_error_code(int errno_value) {
  for (const errno_row& row : errno_table) {
    if (row.errno_value == errno_value) return row.code;
  }
  return error_gen_failure;
}

int32_t open_error_code(int errno_value, const std::string& name) {
  if (errno_value == ENOENT && !parent_directory_exists(name)) return error_path_not_found;
  return system_error_code(errno_value);
}

std::string words_of_errno(int errno_value) {
  char buffer[256];
  return reason_text(strerror_r(errno_value, buffer, sizeof buffer), buffer);
}

system_error error_of_errno(int errno_value) {
  return {system_error_code(errno_value), words_of_errno(errno_value)};
}

system_error open_error_of_errno(int errno_value, const std::string& name) {
  return {open_error_code(errno_value, name), words_of_errno(errno_value)};
}
