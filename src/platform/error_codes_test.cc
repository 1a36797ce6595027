#include "platform/error_codes.h"

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/windows_error_codes.h"

namespace {

TEST(ErrorCodes, MissingEntryIs2AndMissingDirectoryOnThePathIs3) {
  std::string here = std::filesystem::temp_directory_path().string();
  EXPECT_EQ(open_error_code(ENOENT, "qzc007"), 2);
  EXPECT_EQ(open_error_code(ENOENT, here + "/no-such-zone"), 2);
  EXPECT_EQ(open_error_code(ENOENT, here + "/no-such-directory/qzc007"), 3);
  EXPECT_EQ(open_error_code(ENOTDIR, "a/b"), 3);
}

struct errno_case {
  const char* name;
  int errno_value;
  int32_t code;
};

// Every errno the program knows, with the Windows code written out here
// rather than taken from the program's constants, so that a row changed
// there shows as a difference.
// clang-format off
constexpr errno_case known_errnos[] = {
    {"ENOENT", ENOENT, 2},              // file not found
    {"ENOTDIR", ENOTDIR, 3},            // path not found: a directory on the path is a file
    {"ENAMETOOLONG", ENAMETOOLONG, 3},  // as Windows answers a name it cannot take
    {"ELOOP", ELOOP, 3},                // links that never reach a file
    {"EMFILE", EMFILE, 4},              // too many open files, for the process
    {"ENFILE", ENFILE, 4},              // and for the whole system
    {"EACCES", EACCES, 5},              // access denied
    {"EPERM", EPERM, 5},
    {"EISDIR", EISDIR, 5},              // a directory opened as a file, refused as on Windows
    {"EROFS", EROFS, 5},                // a file system mounted read-only
    {"EBADF", EBADF, 6},                // invalid handle
    {"ENOMEM", ENOMEM, 8},              // not enough memory
    {"EBUSY", EBUSY, 32},               // sharing violation: in use elsewhere
    {"ETXTBSY", ETXTBSY, 32},           // a program being run is in use too
    {"EEXIST", EEXIST, 80},             // file exists
    {"EINVAL", EINVAL, 87},             // invalid parameter
    {"ESPIPE", ESPIPE, 87},             // a position asked of a pipe
    {"EOVERFLOW", EOVERFLOW, 87},       // a size or position beyond the types
    {"ENOSPC", ENOSPC, 112},            // disk full
    {"EDQUOT", EDQUOT, 112},            // the user's share of it is full
    {"EFBIG", EFBIG, 112},              // a file-size limit, met as a full disk
    {"EAGAIN", EAGAIN, 232},            // no data: a pipe that does not wait has none
    {"EPIPE", EPIPE, 232},              // writing a pipe that is being closed
    {"EIO", EIO, 1117},                 // I/O device error
    {"ENXIO", ENXIO, 21},               // device not ready
    {"ENODEV", ENODEV, 21},
    {"EFAULT", EFAULT, 998},            // invalid access to memory
};
// clang-format on

// "A device attached to the system is not functioning": every errno not
// above, so that no raw errno passes for a code that has a message.
constexpr int32_t unknown_errno_code = 31;

TEST(ErrorCodes, EveryKnownErrnoHasItsCode) {
  for (const errno_case& c : known_errnos) {
    EXPECT_EQ(system_error_code(c.errno_value), c.code) << c.name;
  }
}

TEST(ErrorCodes, EveryOtherErrnoIsTheOneCodeForUnknownErrors) {
  for (int errno_value = 1; errno_value < 256; ++errno_value) {
    bool known = false;
    for (const errno_case& c : known_errnos) known = known || c.errno_value == errno_value;
    if (known) continue;
    EXPECT_EQ(system_error_code(errno_value), unknown_errno_code) << errno_value;
  }
}

struct kind_case {
  const char* name;
  int errno_value;
  error_kind kind;
};

// The kinds the batch takes its turns on, as POSIX sets them from errno.
// clang-format off
constexpr kind_case errno_kinds[] = {
    {"ENOENT", ENOENT, error_kind::file_not_found},
    {"ENOTDIR", ENOTDIR, error_kind::path_not_found},
    {"EACCES", EACCES, error_kind::access_denied},
    {"EROFS", EROFS, error_kind::access_denied},
    {"EBUSY", EBUSY, error_kind::in_use},
    {"EEXIST", EEXIST, error_kind::exists},
    {"ENOSPC", ENOSPC, error_kind::disk_full},
    {"EDQUOT", EDQUOT, error_kind::disk_full},
    {"EMFILE", EMFILE, error_kind::too_many_open_files},
    {"EPIPE", EPIPE, error_kind::pipe_closing},
    {"EIO", EIO, error_kind::other},
    {"ENOMEM", ENOMEM, error_kind::other},
    {"EHOSTDOWN", EHOSTDOWN, error_kind::other},  // none the table knows
};
// clang-format on

TEST(ErrorCodes, EveryErrnoTellsTheKindTheBatchBranchesOn) {
  for (const kind_case& c : errno_kinds) {
    EXPECT_EQ(error_of_errno(c.errno_value).kind, c.kind) << c.name;
  }
  std::string here = std::filesystem::temp_directory_path().string();
  EXPECT_EQ(open_error_of_errno(ENOENT, here + "/no-such-zone").kind, error_kind::file_not_found);
  EXPECT_EQ(open_error_of_errno(ENOENT, here + "/no-such-directory/qzc007").kind,
            error_kind::path_not_found);
}

// So that the batch takes the same turn on a failure on either system:
// Windows' kinds are those of its codes, and the tests fake failures by
// their codes.
TEST(ErrorCodes, EveryErrnoHasTheKindWindowsGivesItsCode) {
  for (int errno_value = 1; errno_value < 256; ++errno_value) {
    system_error error = error_of_errno(errno_value);
    EXPECT_EQ(error.kind, kind_of_windows_code(error.code)) << errno_value;
  }
}

}  // namespace
