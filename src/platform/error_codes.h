// Turning the system's errno values into the program's system error codes.
#pragma once

#include <cstdint>
#include <string>

// The error code for an errno value; a value the table lacks gets
// unknown_system_error.
int32_t system_error_code(int errno_value);

// As system_error_code, for a failed open of name: a missing entry is 2
// when only the last component is missing and 3 when a directory on the
// path is missing.
int32_t open_error_code(int errno_value, const std::string& name);

constexpr int32_t error_file_not_found = 2;
constexpr int32_t error_path_not_found = 3;
constexpr int32_t error_sharing_violation = 32;
// "A device attached to the system is not functioning": for any errno the
// table lacks, so that no raw errno is taken for a code with a message.
constexpr int32_t unknown_system_error = 31;
