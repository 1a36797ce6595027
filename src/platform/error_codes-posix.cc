// The errno values a run can meet, as the system error codes the failure
// report knows; the table is the one place this mapping is written down.
#include "platform/error_codes.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

struct errno_row {
  int errno_value;
  int32_t code;
};

// clang-format off
constexpr errno_row errno_table[] = {
    {ENOENT, 2},         // file not found (see open_error_code for 3)
    {ENOTDIR, 3},        // path not found
    {ENAMETOOLONG, 3},   // path not found: a name the file system refuses
    {ELOOP, 3},          // path not found: links that never end
    {EMFILE, 4},         // too many open files
    {ENFILE, 4},
    {EACCES, 5},         // access denied
    {EPERM, 5},
    {EISDIR, 5},
    {EROFS, 5},
    {EBADF, 6},          // invalid handle
    {ENOMEM, 8},         // not enough memory
    {EBUSY, 32},         // sharing violation
    {ETXTBSY, 32},
    {EEXIST, 80},        // file exists
    {EINVAL, 87},        // invalid parameter
    {ESPIPE, 87},
    {EOVERFLOW, 87},
    {ENOSPC, 112},       // disk full
    {EDQUOT, 112},
    {EFBIG, 112},
    {EAGAIN, 232},       // no data on a pipe that does not wait
    {EPIPE, 232},        // the pipe is being closed
    {EIO, 1117},         // I/O device error
    {ENXIO, 21},         // device not ready
    {ENODEV, 21},
    {EFAULT, 998},       // invalid access to memory location
};
// clang-format on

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
  return unknown_system_error;
}

int32_t open_error_code(int errno_value, const std::string& name) {
  if (errno_value == ENOENT && !parent_directory_exists(name)) return error_path_not_found;
  return system_error_code(errno_value);
}
