// The table of formats: one row per encoder, made from what the encoder
// has, so that a new format is its encoder and its row here.
#include "batch/output/output_format.h"

#include <cstring>
#include <vector>

#include "batch/output/csv_encoder.h"
#include "batch/output/fits_encoder.h"
#include "batch/output/record_output.h"
#include "batch/output/text_encoder.h"
#include "batch/saying/either_of.h"
#include "catalogue/correction.h"

namespace {

// The record loop of a format: each record decoded, corrected and put,
// with the encoder's put inlined; with the sky columns, the role fields'
// stored values taken before the correction.
template <typename encoder, bool sky>
void put_records_as(record_output& out, const char* bytes, int32_t count) {
  // at counts bytes, not records: it moves one star_record_size at a time up to count of them, so
  // a count of 0 puts nothing.
  for (int32_t at = 0; at < count * star_record_size; at += star_record_size) {
    unsigned char record_bytes[star_record_size];
    std::memcpy(record_bytes, bytes + at, star_record_size);
    star_record record = decode_star_record(record_bytes);
    role_values roles;
    // This must stay ahead of correct_star_record, which changes the record in place. Without sky,
    // roles keeps its default values.
    if constexpr (sky) roles = out.roles_of(record);
    correct_star_record(record);
    out.put<encoder, sky>(record, roles);
  }
}

// An encoder's row: what it lacks is nullptr.
template <typename encoder>
constexpr output_format_entry entry_of() {
  // put_records_with_sky starts as the plain loop, so it is never nullptr and
  // record_output::put_records can call either pointer unchecked.
  output_format_entry entry{.name = encoder::name,
                            .kind = encoder::kind,
                            .extension = encoder::extension,
                            .table_endings = encoder::table_endings,
                            .begin = &encoder::begin,
                            .put_records = &put_records_as<encoder, false>,
                            .put_records_with_sky = &put_records_as<encoder, false>};
  // The test is by member name alone: an encoder whose member is misspelled still compiles, and
  // its entry stays nullptr, read as having no such step.
  if constexpr (requires { &encoder::end_file; }) entry.end_file = &encoder::end_file;
  if constexpr (requires { &encoder::begin_zone_rows; }) {
    entry.begin_zone_rows = &encoder::begin_zone_rows;
  }
  // many_zones_header stands for the whole ability: an encoder that has it must also have cells
  // with put_cell and a put for sky columns, or this branch does not compile.
  if constexpr (requires { &encoder::many_zones_header; }) {
    entry.put_records_with_sky = &put_records_as<encoder, true>;
    entry.put_cell = &encoder::cells::put_cell;
    entry.many_zones_header = &encoder::many_zones_header;
  }
  if constexpr (requires { &encoder::rewritten_header; }) {
    entry.rewritten_header = &encoder::rewritten_header;
    entry.rewritten_at = encoder::rewritten_at;
  }
  return entry;
}

// In the order of output_format's names.
constexpr output_format_entry formats[] = {
    entry_of<text_encoder>(),
    entry_of<fits_encoder>(),
    entry_of<csv_encoder>(),
};
// format_entry uses the enum's value as the row index, so reordering either the enum or the table
// alone must fail here.
static_assert(formats[static_cast<int>(output_format::text)].name == "text");
static_assert(formats[static_cast<int>(output_format::fits)].name == "fits");
static_assert(formats[static_cast<int>(output_format::csv)].name == "csv");

output_format format_at(std::size_t row) { return static_cast<output_format>(row); }

template <typename Word>
std::string listed(bool (*which)(const output_format_entry&), Word word) {
  std::vector<std::string> words;
  for (const output_format_entry& f : formats) {
    if (which(f)) words.emplace_back(word(f));
  }
  return either_of(words);
}

bool every(const output_format_entry& /*format*/) { return true; }
bool makes_table(const output_format_entry& format) { return format.many_zones(); }
bool goes_to_standard_output(const output_format_entry& format) {
  return format.to_standard_output();
}
std::string_view name_of(const output_format_entry& format) { return format.name; }

}  // namespace

std::span<const output_format_entry> output_formats() { return formats; }

const output_format_entry& format_entry(output_format format) {
  // The index is not checked: format must be a named value or one that format_at made from an
  // existing row.
  return formats[static_cast<std::size_t>(format)];
}

std::optional<output_format> output_format_named(std::string_view name) {
  for (std::size_t row = 0; row < std::size(formats); ++row) {
    // The match is exact, case included: "fits" is found, "FITS" and "csv " are not.
    if (formats[row].name == name) return format_at(row);
  }
  return std::nullopt;
}

std::string_view file_name_extension(output_format format) {
  return format_entry(format).extension;
}

std::optional<output_format> output_format_of_table_name(std::string_view name) {
  auto ends_with = [name](std::string_view ending) {
    // table_endings has three places and csv fills one. The two empty ones would match every name
    // if they were not turned away here.
    if (ending.empty() || name.size() < ending.size()) return false;
    std::string_view end = name.substr(name.size() - ending.size());
    for (std::size_t at = 0; at < end.size(); ++at) {
      char c = end[at];
      // Only the name's letters are lowered, so an ending in the table must be in lower case to
      // match. For "cat.FITS" the last five characters, ".FITS", are compared as ".fits".
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != ending[at]) return false;
    }
    return true;
  };
  for (std::size_t row = 0; row < std::size(formats); ++row) {
    for (std::string_view ending : formats[row].table_endings) {
      if (ends_with(ending)) return format_at(row);
    }
  }
  return std::nullopt;
}

std::string format_names() { return listed(every, name_of); }

std::string table_format_names() { return listed(makes_table, name_of); }

std::string table_format_endings() {
  // The first ending stands for the format, so a row that makes a table needs its first place
  // filled, or the list gets an empty word.
  return listed(makes_table, [](const output_format_entry& f) { return f.table_endings[0]; });
}

std::string standard_output_format_names() { return listed(goes_to_standard_output, name_of); }
