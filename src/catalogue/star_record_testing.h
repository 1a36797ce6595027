// For tests and references: a star record's columns chosen when the
// program runs rather than when it is compiled. The program itself walks
// the columns with the compiled accessors of star_record.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "catalogue/columns.h"
#include "catalogue/star_record.h"

// What the column (from 0) prints of r.
inline int32_t printed_value(const star_record& r, std::size_t column) {
  int32_t value = 0;
  [&]<std::size_t... i>(std::index_sequence<i...>) {
    (void)((column == i ? (value = printed_value<i>(r), true) : false) || ...);
  }
  (std::make_index_sequence<columns.size()>());
  return value;
}

// Sets the stored value of the column's field, cut to the field's size.
inline void set_stored_value(star_record& r, std::size_t column, int32_t stored) {
  [&]<std::size_t... i>(std::index_sequence<i...>) {
    (void)((column == i
                ? (stored_value<i>(r) =
                       static_cast<std::remove_reference_t<decltype(stored_value<i>(r))>>(stored),
                   true)
                : false) ||
           ...);
  }
  (std::make_index_sequence<columns.size()>());
}
