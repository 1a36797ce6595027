#include "batch/output/output_format.h"

std::optional<output_format> output_format_named(std::string_view name) {
  if (name == "text") return output_format::text;
  if (name == "fits") return output_format::fits;
  if (name == "csv") return output_format::csv;
  return std::nullopt;
}

std::string_view file_name_extension(output_format format) {
  switch (format) {
    case output_format::fits:
      return ".fits";
    case output_format::csv:
      return ".csv";
    case output_format::text:
      break;
  }
  return "";
}
