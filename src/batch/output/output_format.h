// The formats a batch conversion writes its converted files in: the
// dialogue's text lines, a FITS binary table, or comma-separated values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class output_format { text, fits, csv };

// The format of a name as --format takes it: text, fits or csv.
std::optional<output_format> output_format_named(std::string_view name);

// What the converted file's name gets at its end: nothing for text,
// ".fits" and ".csv" for the others.
std::string_view file_name_extension(output_format format);
