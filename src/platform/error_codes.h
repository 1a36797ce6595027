// Turning the system's errno values into the program's system error codes.
#pragma once

#include <cstdint>
#include <string>

#include "inout/io_error.h"

// The error code for an errno value; a value the table lacks gets
// error_gen_failure, so that no raw errno is taken for a code with a
// message.
int32_t system_error_code(int errno_value);

// The errno a code stands for, whose words say it when the errno it was
// made of is not known; 0 for a code that no errno gives.
int errno_of_code(int32_t code);

// As system_error_code, for a failed open of name: a missing entry is 2
// when only the last component is missing and 3 when a directory on the
// path is missing.
int32_t open_error_code(int errno_value, const std::string& name);
