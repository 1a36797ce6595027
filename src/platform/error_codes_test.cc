#include "platform/error_codes.h"

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

namespace {

TEST(ErrorCodes, MissingEntryIs2AndMissingDirectoryOnThePathIs3) {
  std::string here = std::filesystem::temp_directory_path().string();
  EXPECT_EQ(open_error_code(ENOENT, "qzc007"), 2);
  EXPECT_EQ(open_error_code(ENOENT, here + "/no-such-zone"), 2);
  EXPECT_EQ(open_error_code(ENOENT, here + "/no-such-directory/qzc007"), 3);
  EXPECT_EQ(open_error_code(ENOTDIR, "a/b"), 3);
}

TEST(ErrorCodes, MapsErrnoToSystemCodesWithOneFallback) {
  struct row {
    int errno_value;
    int32_t code;
  };
  for (row r :
       {row{EACCES, 5}, row{EPERM, 5}, row{EISDIR, 5}, row{EROFS, 5}, row{EMFILE, 4},
        row{ENFILE, 4}, row{EBUSY, 32}, row{ETXTBSY, 32}, row{ENOSPC, 112}, row{EDQUOT, 112},
        row{EFBIG, 112}, row{EPIPE, 232}, row{EBADF, 6}, row{ECHILD, error_gen_failure}}) {
    EXPECT_EQ(system_error_code(r.errno_value), r.code) << r.errno_value;
  }
}

}  // namespace
