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
  error_kind kind;
};

using enum error_kind;

// An errno is turned into the code and the kind of its first row; an errno
// not here is other.
// clang-format off
constexpr errno_row errno_table[] = {
    {ENOENT, error_file_not_found, file_not_found},
    {ENOENT, error_path_not_found, path_not_found},  // a directory on the path, see open_error_code
    {ENOTDIR, error_path_not_found, path_not_found},
    {ENAMETOOLONG, error_path_not_found, path_not_found},  // a name the file system refuses
    {ELOOP, error_path_not_found, path_not_found},         // links that never end
    {EMFILE, error_too_many_open_files, too_many_open_files},
    {ENFILE, error_too_many_open_files, too_many_open_files},
    {EACCES, error_access_denied, access_denied},
    {EPERM, error_access_denied, access_denied},
    {EISDIR, error_access_denied, access_denied},
    {EROFS, error_access_denied, access_denied},
    {EBADF, error_invalid_handle, other},
    {ENOMEM, error_not_enough_memory, other},
    {EBUSY, error_sharing_violation, in_use},
    {ETXTBSY, error_sharing_violation, in_use},
    {EEXIST, error_file_exists, exists},
    {EINVAL, error_invalid_parameter, other},
    {ESPIPE, error_invalid_parameter, other},
    {EOVERFLOW, error_invalid_parameter, other},
    {ENOSPC, error_disk_full, disk_full},
    {EDQUOT, error_disk_full, disk_full},
    {EFBIG, error_disk_full, disk_full},
    {EPIPE, error_no_data, pipe_closing},   // the pipe is being closed
    {EAGAIN, error_no_data, pipe_closing},  // no data on a pipe that does not wait
    {EIO, error_io_device, other},
    {ENXIO, error_not_ready, other},
    {ENODEV, error_not_ready, other},
    {EFAULT, error_invalid_access, other},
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

// The first row of errno_value; none when the table lacks it.
const errno_row* row_of(int errno_value) {
  for (const errno_row& row : errno_table) {
    if (row.errno_value == errno_value) return &row;
  }
  return nullptr;
}

error_kind kind_of_errno(int errno_value) {
  const errno_row* row = row_of(errno_value);
  return row ? row->kind : other;
}

}  // namespace

int32_t system_error_code(int errno_value) {
  const errno_row* row = row_of(errno_value);
  return row ? row->code : error_gen_failure;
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
  return {system_error_code(errno_value), kind_of_errno(errno_value), words_of_errno(errno_value)};
}

system_error open_error_of_errno(int errno_value, const std::string& name) {
  int32_t code = open_error_code(errno_value, name);
  error_kind kind = code == error_path_not_found ? path_not_found : kind_of_errno(errno_value);
  return {code, kind, words_of_errno(errno_value)};
}
