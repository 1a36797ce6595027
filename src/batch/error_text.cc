/*
 * Turns a system error code into plain English by searching a short table, and falls back on the
 * number itself for a code the table lacks, so that a message always has something to say.
 */
#include "batch/error_text.h"

#include "inout/io_error.h"

namespace {

struct error_row {
  int32_t code;
  const char* text;
};

constexpr error_row error_texts[] = {
    {error_file_not_found, "No such file or directory"},
    {error_path_not_found, "No such directory, or a name the system refuses"},
    {error_too_many_open_files, "Too many open files"},
    {error_access_denied, "Permission denied"},
    {error_invalid_handle, "Bad file handle"},
    {error_not_enough_memory, "Not enough memory"},
    {error_not_ready, "Device not ready"},
    {error_gen_failure, "System error"},
    {error_sharing_violation, "In use by another program"},
    {error_file_exists, "File exists"},
    {error_invalid_parameter, "Invalid argument"},
    {error_disk_full, "No space left on device"},
    {error_no_data, "Broken pipe"},
    {error_invalid_access, "Bad address"},
    {error_io_device, "Input/output error"},
};

}  // namespace

std::string error_text(int32_t code) {
  for (const error_row& row : error_texts) {
    if (row.code == code) return row.text;
  }
  // Only a code without a row has its number after these words; error_gen_failure reads the same
  // but without one.
  return "System error " + std::to_string(code);
}
