// The failure report: composed in full, then written to standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frame/failure.h"

constexpr std::size_t longest_report = 1023;

struct report_text {
  char text[longest_report];
  std::size_t length;

  std::string_view view() const { return {text, length}; }
};

// "Exception <class> dans le module <module> dans <address>.\r\n"
// "<message><full stop>\r\n", with the address shown as 8 upper-case hex
// digits of its offset from the load base. The accented letters of the
// message are written as UTF-8 when utf8 is set, else as Latin-1 bytes.
report_text compose_report(const failure& f, std::string_view executable_path, uintptr_t load_base,
                           bool utf8);
