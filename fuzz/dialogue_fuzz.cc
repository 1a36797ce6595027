// The whole program over in-memory files, with arbitrary input, standard
// output of any kind, and possibly one operation failed: every run ends
// with status 0 after its last prompt, or with status 1 and one report at
// the end of the output, and the zone files never change.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "catalogue/worked_example.h"
#include "frame/program.h"
#include "platform/test_system.h"

namespace {

const char* const zone_names[] = {"D:\\qz\\z001", "D:\\qz\\z002", "D:\\qz\\z003"};

std::string zone_contents(int zone) {
  switch (zone) {
    case 0:
      return worked_example_zone(3) + "partial";
    case 1:
      return "";
    default:
      return worked_example_zone(1);
  }
}

const int32_t error_codes[] = {2, 3, 5, 32, 109, 112, -7};

// Every operation a run over these files can ask for, by the substitute's
// names.
std::vector<std::string> operation_names() {
  std::vector<std::string> names = {"read input", "write output"};
  for (const char* digits : {"001", "002", "003", "004"}) {
    std::string zone = std::string("D:\\qz\\z") + digits;
    std::string converted = std::string("qzc") + digits;
    for (const std::string& name :
         {"open " + zone, "read file " + zone, "size " + zone, "close " + zone,
          "create " + converted, "write file " + converted, "close " + converted}) {
      names.push_back(name);
    }
  }
  return names;
}

// One operation of those names, or none.
std::optional<test_system::operation_key> pick_operation(FuzzedDataProvider& provider) {
  static const std::vector<std::string> names = operation_names();
  if (!provider.ConsumeBool()) return std::nullopt;
  const std::string& name =
      names[provider.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)];
  return test_system::operation_key{name, provider.ConsumeIntegralInRange(1, 8)};
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// True when the output ends with one whole report.
bool ends_with_report(const std::string& output) {
  const std::string start = "Exception ";
  std::size_t at = output.rfind(start);
  if (at == std::string::npos || !ends_with(output, ".\r\n\r\n")) return false;
  std::string report = output.substr(at);
  const std::string in_out = "Exception EInOutError dans le module zoneconv dans ";
  const std::string memory = "Exception EOutOfMemory dans le module zoneconv dans ";
  std::size_t address = report.rfind(in_out, 0) == 0   ? in_out.size()
                        : report.rfind(memory, 0) == 0 ? memory.size()
                                                       : 0;
  if (address == 0 || report.size() < address + 8 + 3) return false;
  for (std::size_t i = address; i < address + 8; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(report[i])) &&
        (report[i] < 'A' || report[i] > 'F')) {
      return false;
    }
  }
  // Two lines of text and an empty line, nothing else.
  std::string rest = report.substr(address + 8);
  return rest.rfind(".\r\n", 0) == 0 && rest.find("\r\n", 3) == rest.size() - 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  test_system system;
  for (int zone = 0; zone < 3; ++zone) system.add_file(zone_names[zone], zone_contents(zone));
  system.add_file("D:\\qz\\z004", "").directory = true;
  std::optional<test_system::operation_key> failed = pick_operation(provider);
  if (failed) system.failures[*failed] = provider.PickValueInArray(error_codes);
  if (auto short_read = pick_operation(provider)) system.short_reads.insert(*short_read);
  switch (provider.ConsumeIntegralInRange(0, 7)) {
    case 0:
      system.output_kind = std::nullopt;
      break;
    case 1:
      system.output_kind = file_kind::disk;
      break;
    case 2:
      system.output_kind = file_kind::character_device;
      break;
    case 3:
      system.input_available = false;
      break;
    default:
      break;  // a pipe
  }
  while (provider.remaining_bytes() > 0) {
    std::string piece = provider.ConsumeRandomLengthString(200);
    if (!piece.empty()) system.input_pieces.push_back(std::move(piece));
  }

  int status = run_program(system);
  for (int zone = 0; zone < 3; ++zone) {
    if (system.contents(zone_names[zone]) != zone_contents(zone)) std::abort();
  }
  // Only a failed write of standard output, or none at all, may hide the
  // end of the run.
  bool output_failed = !system.output_kind || (failed && failed->name == "write output" &&
                                               std::count(system.log.begin(), system.log.end(),
                                                          "write output") >= failed->occurrence);
  if (status == 0) {
    if (!ends_with(system.output, "zn = ") || system.open_files() != 0) std::abort();
  } else if (status == 1) {
    if (!output_failed && !ends_with_report(system.output)) std::abort();
  } else {
    std::abort();
  }
  return 0;
}
