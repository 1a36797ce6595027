/*
 * Escapes a name in one pass over its bytes, without decoding UTF-8.
 */
#include "catalogue/fits_name_text.h"

std::string fits_name_text(std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(name.size());
  for (char c : name) {
    // A signed char from 0x80 up would be negative and index before hex; unsigned, 0xC3 gives 12
    // and 3, so C3.
    auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      text += "\\\\";
    } else if (byte < 0x20 || byte > 0x7E) {
      text += "\\x";
      text += hex[byte >> 4];
      text += hex[byte & 15];
    } else {
      text += c;
    }
  }
  return text;
}
