// The existence test of a zone file, and the conversion of one zone file
// into its converted file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system.h"

// True when the name is an entry that is not a directory. Leaves no I/O
// error number.
bool zone_file_exists(system_interface& system, const std::string& zone_file_name);

// Converts every whole 44-byte record of the zone file into one catalogue
// line of the converted file, and returns the number of records. A failed
// operation ends the run through the I/O check; it then returns nothing.
int32_t convert_zone(system_interface& system, const std::string& zone_file_name,
                     const std::string& converted_file_name);
