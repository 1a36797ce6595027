#include "frame/report.h"

namespace {

struct text_builder {
  report_text& report;

  void put(char c) {
    if (report.length < longest_report) report.text[report.length++] = c;
  }
  void put(std::string_view text) {
    for (char c : text) put(c);
  }
  // A Latin-1 text, with its letters above 127 in UTF-8 when asked.
  void put_latin1(std::string_view text, bool utf8) {
    for (char c : text) {
      auto byte = static_cast<unsigned char>(c);
      if (utf8 && byte >= 0x80) {
        put(static_cast<char>(0xC0 | (byte >> 6)));
        put(static_cast<char>(0x80 | (byte & 0x3F)));
      } else {
        put(c);
      }
    }
  }
  void put_hex8(uint32_t value) {
    for (int shift = 28; shift >= 0; shift -= 4) put("0123456789ABCDEF"[(value >> shift) & 0xF]);
  }
};

std::string_view last_component(std::string_view path) {
  std::string_view::size_type slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

report_text compose_report(const failure& f, std::string_view executable_path, uintptr_t load_base,
                           bool utf8) {
  report_text report;
  report.length = 0;
  text_builder out{report};
  std::string_view message = f.message_text();
  out.put("Exception ");
  out.put(f.class_name);
  out.put(" dans le module ");
  out.put(last_component(executable_path));
  out.put(" dans ");
  out.put_hex8(static_cast<uint32_t>(f.address - load_base));
  out.put(".\r\n");
  out.put_latin1(message, utf8);
  if (!message.empty() && message.back() != '.') out.put('.');
  out.put("\r\n");
  return report;
}
