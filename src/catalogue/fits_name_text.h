// A file's name as FITS text, which holds only the printable ASCII
// characters (0x20 to 0x7E): every byte outside them, and the backslash,
// written as an escape, so that the name as the system has it (any
// bytes, UTF-8 or not, a newline) can be read back whole. A byte becomes
// \xHH, two upper-case hexadecimal digits; a backslash becomes \\.
#pragma once

#include <string>
#include <string_view>

std::string fits_name_text(std::string_view name);
