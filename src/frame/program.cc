#include "frame/program.h"

#include <new>
#include <string>

#include "dialogue/console.h"
#include "dialogue/dialogue.h"
#include "frame/report.h"
#include "inout/failure.h"
#include "inout/io_check.h"

namespace {

// Writes the report: first what waits for standard output (whose failure
// raises a new failure, reported instead), then the report in one request
// and an empty line in a second. The outcome of those two is not examined.
void write_report(console& c, const failure& f, const executable_facts& executable,
                  const report_letters& letters) {
  report_text report = compose_report(f, executable.path, executable.load_base, letters);
  if (c.output_opened) {
    write_waiting_output(c);
    io_check();
  }
  file_id output = c.system.standard_handle(standard_stream::output);
  (void)c.system.write_file(output, report.text, static_cast<int32_t>(report.length));
  (void)c.system.write_file(output, "\r\n", 2);
}

// Reports f, and any failure of the report's own first step in its place.
void report_failure(console& c, failure f, const executable_facts& executable,
                    const report_letters& letters) {
  for (;;) {
    try {
      write_report(c, f, executable, letters);
      return;
    } catch (const failure& next) {
      f = next;
    }
  }
}

}  // namespace

int run_program(system_interface& system, const report_letters& letters) {
  // Made before the dialogue: nothing may need memory to report its lack.
  // The frame's own entry stands for the place that found memory lacking.
  const failure no_memory = out_of_memory(reinterpret_cast<uintptr_t>(&run_program));
  const executable_facts executable = system.executable();
  io_error_number = 0;
  console c(system);

  int status = 0;
  try {
    run_dialogue(c);
  } catch (const failure& f) {
    report_failure(c, f, executable, letters);
    status = 1;
  } catch (const std::bad_alloc&) {
    report_failure(c, no_memory, executable, letters);
    status = 1;
  }

  // The end of the run: what waits for standard output goes out; its
  // failure turns a normal end into status 1, so a lost transcript is not
  // reported as success.
  io_error_number = 0;
  write_waiting_output(c);
  if (io_error_number != 0) status = 1;
  io_error_number = 0;
  return status;
}
