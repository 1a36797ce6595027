// Any 44 bytes as a star record: its catalogue line must hold only digits,
// "-" and blanks, be 125 to 138 characters long, and print every field as
// an independent decoding and printf give it, with the corrected field 12.
// The ordinary tests replay the seeds (catalogue_line_replay_test.cc).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/line_references.h"
#include "catalogue/star_record.h"
#include "catalogue/x87.h"

namespace {

void check(const unsigned char (&bytes)[star_record_size], bool must_fit) {
  std::string fault = line_fault(bytes, must_fit);
  if (fault.empty()) return;
  (void)std::fprintf(stderr, "%s\n", fault.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  set_extended_precision_mode();
  return 0;
}

// Each input is checked as it is, where wide values take the general way,
// and once more with the narrower columns' values cut to fit, so that the
// line takes the way of fitting values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < star_record_size) return 0;
  unsigned char bytes[star_record_size];
  std::memcpy(bytes, data, sizeof bytes);
  check(bytes, false);
  cut_to_fit(bytes);
  check(bytes, true);
  return 0;
}
