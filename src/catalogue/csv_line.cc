// The values go one after another, each written where the one before
// ended: no allocation, no locale, no printf.
#include "catalogue/csv_line.h"

#include <cstdint>
#include <utility>

#include "catalogue/decimal.h"
#include "catalogue/magnitude.h"

namespace {

// The value at out; the place after it.
char* put_value(char* out, int32_t value) {
  uint32_t magnitude = magnitude_of(value);
  *out = '-';
  out += value < 0 ? 1 : 0;
  int digits = decimal_digits(magnitude);
  put_digits_before(out + digits, magnitude);
  return out + digits;
}

template <std::size_t... i>
std::size_t put_values(const star_record& r, char* start, std::index_sequence<i...>) {
  char* out = start;
  ((out = put_value(out, printed_value<i>(r)), *out = ',', out += i + 1 < sizeof...(i) ? 1 : 0),
   ...);
  return static_cast<std::size_t>(out - start);
}

}  // namespace

csv_line format_csv_line(const star_record& record) {
  csv_line line;
  line.length = put_values(record, line.text, std::make_index_sequence<columns.size()>());
  return line;
}

std::string csv_header() {
  std::string header;
  for (const column& c : columns) {
    if (!header.empty()) header += ',';
    header += "F" + std::to_string(c.field);
  }
  return header;
}
