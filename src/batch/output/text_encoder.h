// The text format: the dialogue's catalogue lines, each ended by a
// carriage return and a line feed, and nothing before or after them. It
// makes no table of many zones.
#pragma once

#include <array>
#include <cstring>
#include <string_view>

#include "batch/output/record_output.h"
#include "catalogue/catalogue_line.h"

struct text_encoder {
  static constexpr std::string_view name = "text";
  static constexpr std::string_view kind = "text";
  static constexpr std::string_view extension{};
  static constexpr std::array<std::string_view, 3> table_endings{};

  static void begin(record_output& /*out*/, bool /*with_header*/) {}

  // Never with derived columns: the roles change no line.
  template <bool sky>
  static void put(record_output& out, const star_record& record, const role_values& /*roles*/) {
    char* at = out.place_for(static_cast<int32_t>(max_catalogue_line_width + 2));
    catalogue_line line = format_catalogue_line(record);
    std::memcpy(at, line.text(), line.length);
    at += line.length;
    *at++ = '\r';
    *at++ = '\n';
    out.put_until(at);
  }
};
