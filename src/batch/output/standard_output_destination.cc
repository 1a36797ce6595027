// Standard output's writes, a refused one remembered as standard output
// lost.
#include "batch/output/standard_output_destination.h"

system_error standard_output_destination::write(const char* bytes, int32_t size) {
  system_error error =
      system_.write_file(system_.standard_handle(standard_stream::output), bytes, size);
  // Set on a failure and not cleared by a later write that succeeds.
  if (error) lost_ = true;
  return error;
}

// record_output::finish calls this only for a format with a rewritten_header, which
// to_standard_output rules out for standard output.
system_error standard_output_destination::write_at(const char* bytes, int32_t size,
                                                   uint64_t position) {
  system_error error = system_.write_file_at(system_.standard_handle(standard_stream::output),
                                             bytes, size, position);
  if (error) lost_ = true;
  return error;
}
