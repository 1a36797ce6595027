// Arbitrary bytes on standard input, delivered in arbitrary refill sizes,
// read as a chosen sequence of replies and zone numbers. A reply never
// holds a line feed; after the end of input nothing more is read; and with
// no Ctrl-Z in the input (the one rule that looks at refill boundaries)
// every result is the same as with the input delivered in full blocks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "dialogue/console.h"
#include "inout/io_check.h"
#include "inout/io_error_scope.h"
#include "platform/test_system.h"

namespace {

struct result {
  std::string reply;
  int32_t zone = 0;
  int32_t error = 0;
  bool operator==(const result&) const = default;
};

// Runs the reads (true: a reply, false: a zone number) over the pieces.
std::vector<result> read_all(const std::vector<bool>& reads, std::vector<std::string> pieces) {
  test_system system;
  system.input_pieces = std::move(pieces);
  console c(system);
  std::vector<result> results;
  io_error_scope errors;
  for (bool reply : reads) {
    result r;
    int reads_before = system.reads_of_input;
    bool ended_before = c.end_of_input;
    if (reply) {
      r.reply = read_reply(c);
      if (r.reply.find('\n') != std::string::npos) std::abort();
    } else {
      r.zone = read_zone_number(c);
    }
    r.error = take_io_error();
    if (r.error != 0 && r.error != io_error_invalid_number) std::abort();
    if (ended_before && (system.reads_of_input != reads_before || !r.reply.empty() || r.zone != 0 ||
                         r.error != 0)) {
      std::abort();
    }
    results.push_back(r);
  }
  return results;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<bool> reads(provider.ConsumeIntegralInRange<std::size_t>(1, 12));
  for (std::size_t i = 0; i < reads.size(); ++i) reads[i] = provider.ConsumeBool();
  std::vector<std::string> pieces;
  std::string input;
  while (provider.remaining_bytes() > 0) {
    std::string piece = provider.ConsumeRandomLengthString(300);
    if (piece.empty()) continue;  // an empty read would end the input
    input += piece;
    pieces.push_back(std::move(piece));
  }
  std::vector<result> results = read_all(reads, pieces);
  if (input.find('\x1A') == std::string::npos && results != read_all(reads, {input})) std::abort();
  return 0;
}
