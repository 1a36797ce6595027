// Turning the system's errno values into the program's system error codes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system_error.h"
#include "platform/windows_error_codes.h"

// The error code for an errno value; a value the table lacks gets
// error_gen_failure, so that no raw errno is taken for a code with a
// message.
int32_t system_error_code(int errno_value);

// As system_error_code, for a failed open of name: a missing entry is 2
// when only the last component is missing and 3 when a directory on the
// path is missing.
int32_t open_error_code(int errno_value, const std::string& name);

// The system's own words for an errno value (strerror_r).
std::string words_of_errno(int errno_value);

// A failed request's result: the code and the kind for errno_value, with
// its words; as open_error_code for a failed open of name.
system_error error_of_errno(int errno_value);
system_error open_error_of_errno(int errno_value, const std::string& name);
