// The formats a batch conversion writes its converted files in, as a
// table: a row per format, made from its encoder (text_encoder.h,
// fits_encoder.h, csv_encoder.h), which the options, the names of the
// converted files and of a table, and the record output all read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/column_names.h"
#include "catalogue/columns.h"

class record_output;

// A format by its row in the table. The program's code names these three;
// a format it does not name is known by its row alone.
enum class output_format : int { text, fits, csv };

// A row of the table. The functions write through record_output.h's
// place_for and put_until, and are called once per zone or per block of
// records, never per record.
struct output_format_entry {
  std::string_view name;       // as --format takes it: "fits"
  std::string_view kind;       // as messages call its files: "FITS"
  std::string_view extension;  // at the end of a converted file's name
  // The endings, in lower case, of a table's name that stand for the
  // format (--into); none for a format that makes no table.
  std::array<std::string_view, 3> table_endings;

  // What comes before a zone's records in a file of its own (the header
  // only with_header).
  void (*begin)(record_output& out, bool with_header);
  // The zone's records, count whole ones at bytes, decoded, corrected and
  // put: the record loop, instantiated for the format; and the one for
  // rows that end with the sky columns (the roles ra and dec given),
  // which a format without derived columns has as the other.
  void (*put_records)(record_output& out, const char* bytes, int32_t count);
  void (*put_records_with_sky)(record_output& out, const char* bytes, int32_t count);
  // What ends a zone's own file of rows rows (after its records); nullptr
  // for nothing.
  void (*end_file)(record_output& out, uint64_t rows) = nullptr;
  // Rows of many zones, each led by its derived columns
  // (catalogue/columns.h): what comes first in a zone's part (nullptr for
  // nothing), ...
  void (*begin_zone_rows)(record_output& out) = nullptr;
  // ... a derived column's value in a row, at out, the place after it ...
  char* (*put_cell)(char* out, derived_kind kind, int64_t value) = nullptr;
  // ... and the text before all their rows (a table's, or standard
  // output's), its columns called as names has them. nullptr for a
  // format that writes no rows of many zones.
  std::string (*many_zones_header)(const column_names& names) = nullptr;
  // The header written again once the zone's rows are counted, at
  // rewritten_at: a format that has one needs a file, not standard
  // output. nullptr for none.
  std::string (*rewritten_header)(int32_t zone, uint64_t rows, uint32_t data_sum,
                                  const column_names& names) = nullptr;
  uint64_t rewritten_at = 0;

  bool many_zones() const { return many_zones_header != nullptr; }
  bool to_standard_output() const { return rewritten_header == nullptr; }
};

// Every format, in the order of their rows.
std::span<const output_format_entry> output_formats();
const output_format_entry& format_entry(output_format format);

// The format whose row has the name, as --format takes it ("fits").
std::optional<output_format> output_format_named(std::string_view name);

// What the converted file's name gets at its end: the row's extension
// (".fits"; nothing for text).
std::string_view file_name_extension(output_format format);

// The format that a table's name ends with, one of its row's table
// endings in any case (cat.FITS); none for any other name.
std::optional<output_format> output_format_of_table_name(std::string_view name);

// Lists for messages, "text, fits or csv": every format's name; those of
// the formats that make a table and the first ending of each (".fits or
// .csv"); those that can go to standard output.
std::string format_names();
std::string table_format_names();
std::string table_format_endings();
std::string standard_output_format_names();
