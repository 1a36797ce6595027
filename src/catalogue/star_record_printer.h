// For tests: a star record as a failed check shows it, field by field with
// the stored values, instead of as 44 bytes in memory.
#pragma once

#include <cstddef>
#include <ostream>

#include "catalogue/columns.h"
#include "catalogue/star_record.h"
#include "catalogue/star_record_testing.h"

inline void PrintTo(const star_record& r, std::ostream* out) {
  *out << "star_record{";
  for (const column& c : columns) {
    int32_t printed = printed_value(r, static_cast<std::size_t>(c.field - 1));
    int32_t stored = c.kind == field_kind::offset_byte ? printed - offset_byte_base : printed;
    *out << (c.field > 1 ? " " : "") << c.field << ":" << stored;
  }
  *out << "}";
}
