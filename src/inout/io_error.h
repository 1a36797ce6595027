// The I/O error number, and every number it can hold that the program
// names: its own, and the Windows system error codes that the code refers
// to (Windows gives them itself; the POSIX layer makes them from errno). A
// failed console or file operation leaves its number and returns; the I/O
// check that follows turns the number into a raised failure.
#pragma once

#include <cstdint>

// 0 while nothing has failed. constinit: its initial value is a constant,
// so that no access has to ask whether the thread has set it up yet.
extern constinit thread_local int32_t io_error_number;

// Leaves number as the I/O error number unless an earlier failure of the
// same statement is still waiting there (0 leaves it unchanged).
inline void leave_io_error(int32_t number) {
  if (io_error_number == 0) io_error_number = number;
}

// The program's own numbers.
constexpr int32_t io_error_short_record = 100;       // a record read cut short
constexpr int32_t io_error_disk_write = 101;         // has a message; nothing leaves it
constexpr int32_t io_error_no_standard_input = 104;  // the system cannot supply it
constexpr int32_t io_error_unusable_output = 105;  // no standard output, or a file of no known kind
constexpr int32_t io_error_invalid_number = 106;   // a zone number that is no integer

// Windows system error codes.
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
