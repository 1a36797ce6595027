/*
 * Turns a failure into the two-line report, held in a fixed array. Every character goes through
 * one bounded put, so a report that grows too long is cut at its end. The message alone has its
 * Latin-1 accents replaced, by the letters the caller hands in.
 */
#include "frame/report.h"

#include "platform/system.h"

namespace {

struct text_builder {
  report_text& report;

  void put(char c) {
    // Characters past the limit are dropped, and no null is added: length alone marks the end.
    if (report.length < longest_report) report.text[report.length++] = c;
  }
  void put(std::string_view text) {
    for (char c : text) put(c);
  }
  // A Latin-1 message, with its accented letters as the report writes them.
  void put_message(std::string_view text, const report_letters& letters) {
    for (char c : text) {
      // Where char is signed, 0xE9 would arrive as a negative number and match no case without the
      // cast.
      switch (static_cast<unsigned char>(c)) {
        case 0xE9:
          put(letters.e_acute);
          break;
        case 0xE8:
          put(letters.e_grave);
          break;
        case 0xE0:
          put(letters.a_grave);
          break;
        default:
          put(c);
      }
    }
  }
  void put_hex8(uint32_t value) {
    for (int shift = 28; shift >= 0; shift -= 4) put("0123456789ABCDEF"[(value >> shift) & 0xF]);
  }
};

std::string spelled_or_plain(char32_t letter, char plain) {
  std::string spelled = spelled_in_ansi_character_set(letter);
  return spelled.empty() ? std::string(1, plain) : spelled;
}

}  // namespace

report_letters letters_of_ansi_character_set() {
  return {spelled_or_plain(U'\u00E9', 'e'), spelled_or_plain(U'\u00E8', 'e'),
          spelled_or_plain(U'\u00E0', 'a')};
}

report_text compose_report(const failure& f, std::string_view executable_path, uintptr_t load_base,
                           const report_letters& letters) {
  report_text report;
  report.length = 0;
  text_builder out{report};
  std::string_view message = f.message_text();
  out.put("Exception ");
  out.put(f.class_name);
  out.put(" dans le module ");
  out.put(last_path_component(executable_path));
  out.put(" dans ");
  // Keeps the low 32 bits of the offset.
  out.put_hex8(static_cast<uint32_t>(f.address - load_base));
  out.put(".\r\n");
  out.put_message(message, letters);
  // The empty test comes first because back() needs a character to read.
  if (!message.empty() && message.back() != '.') out.put('.');
  out.put("\r\n");
  return report;
}
