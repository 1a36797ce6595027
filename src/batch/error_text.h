// The system error codes as the batch conversion's messages say them, in
// plain English.
#pragma once

#include <cstdint>
#include <string>

std::string error_text(int32_t code);
