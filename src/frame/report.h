// The failure report: composed in full, then written to standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "inout/failure.h"

constexpr std::size_t longest_report = 1023;

struct report_text {
  char text[longest_report];
  std::size_t length;

  std::string_view view() const { return {text, length}; }
};

// The accented letters of the messages, which are held in Latin-1, as the
// report writes them; by default the Latin-1 bytes themselves.
struct report_letters {
  std::string e_acute = "\xE9";
  std::string e_grave = "\xE8";
  std::string a_grave = "\xE0";
};

// The letters in the system's ANSI character set; one that it lacks is
// written as its plain letter.
report_letters letters_of_ansi_character_set();

// "Exception <class> dans le module <module> dans <address>.\r\n"
// "<message><full stop>\r\n": the module is the last component of the
// executable's path, the address 8 upper-case hex digits of its offset
// from the load base.
report_text compose_report(const failure& f, std::string_view executable_path, uintptr_t load_base,
                           const report_letters& letters);
