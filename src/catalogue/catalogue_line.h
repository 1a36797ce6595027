// The catalogue line of a corrected star record: 23 right-aligned decimal
// columns with nothing between them and no line end.
#pragma once

#include <cstddef>
#include <string_view>

#include "catalogue/columns.h"
#include "catalogue/star_record.h"

// 125 characters when every value fits its column; a wider value is never
// cut and pushes the later columns right, up to 138 characters.
constexpr std::size_t catalogue_line_width = column_end(columns.size() - 1);
constexpr std::size_t max_catalogue_line_width = widest_line_of_columns();

// Room the formatter may scribble in before the line and beyond its last
// column.
constexpr std::size_t front_slack = 8;
constexpr std::size_t column_slack = 16;

struct catalogue_line {
  char room[front_slack + max_catalogue_line_width + column_slack];
  std::size_t length;

  char* text() { return room + front_slack; }
  std::string_view view() const { return {room + front_slack, length}; }
};

catalogue_line format_catalogue_line(const star_record& record);
