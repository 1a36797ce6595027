// Every operation that a representative session asks of the system is made
// to fail in turn. Whatever fails, the run must end with the report for that
// error and status 1, with the dialogue text before the report complete and
// in order, nothing after it, the zone files untouched, and each converted
// file not touched, or holding whole 128-byte blocks of correct lines.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/worked_example.h"
#include "frame/program.h"
#include "platform/test_system.h"
#include "test_case_names.h"

namespace {

// Both settings replaced; zone 1 spans seven blocks and replaces an older
// converted file; zone 2 is missing; zone 3 makes a new converted file.
const std::string old_converted_text = "an older conversion\r\n";

test_system session(file_kind output_kind) {
  test_system system;
  system.output_kind = output_kind;
  system.add_file("zones/z001", worked_example_zone(7));
  system.add_file("zones/z003", worked_example_zone(2));
  system.add_file("out/c001", old_converted_text);
  system.input_pieces = {"zones/\r\n", "out/c\r\n", "1\r\n", "2\r\n3\r\n", "0\r\n"};
  return system;
}

struct converted_file {
  const char* name;
  bool existed;
};
const converted_file converted_files[] = {{"out/c001", true}, {"out/c003", false}};

const std::string report_start = "Exception EInOutError dans le module zoneconv dans ";

// The text with each report's address (8 upper-case hex digits) masked, so
// that texts compare whatever the address.
std::string masked(std::string text) {
  for (auto at = text.find(report_start); at != std::string::npos;
       at = text.find(report_start, at + 1)) {
    std::size_t digits = at + report_start.size();
    bool hex = text.size() >= digits + 8;
    for (std::size_t i = digits; hex && i < digits + 8; ++i) {
      hex = (text[i] >= '0' && text[i] <= '9') || (text[i] >= 'A' && text[i] <= 'F');
    }
    if (hex) text.replace(digits, 8, "########");
  }
  return text;
}

std::string report(const std::string& message) {
  return report_start + "########.\r\n" + message + ".\r\n";
}

// Each successful write of standard output with the number of the
// operation that made it.
std::vector<std::pair<int, std::string>> writes_by_operation(const test_system& run) {
  std::vector<std::pair<int, std::string>> writes;
  std::size_t next = 0;
  for (int op = 1; op <= run.operations; ++op) {
    if (run.log[op - 1] != "write output" || run.failures.contains(run.key_of(op))) continue;
    writes.emplace_back(op, run.output_writes.at(next++));
  }
  return writes;
}

// What the run wrote to standard output before operation number before.
std::string written_before(const test_system& run, int before) {
  std::string text;
  for (const auto& [op, data] : writes_by_operation(run)) {
    if (op < before) text += data;
  }
  return text;
}

// The number of the operation of run that is the count-th one (from 1)
// not writing standard output.
int nth_other_than_output(const test_system& run, int count) {
  for (int op = 1; op <= run.operations; ++op) {
    if (run.log[op - 1] != "write output" && --count == 0) return op;
  }
  return 0;
}

int count_before(const test_system& run, const std::string& name, int before) {
  int count = 0;
  for (int op = 1; op < before && op <= run.operations; ++op) count += run.log[op - 1] == name;
  return count;
}

struct clean_runs {
  test_system interactive = session(file_kind::character_device);
  test_system piped = session(file_kind::pipe);
  clean_runs() {
    run_program(interactive);
    run_program(piped);
  }
  const test_system& of(file_kind kind) const {
    return kind == file_kind::pipe ? piped : interactive;
  }
};

const clean_runs& clean() {
  static const clean_runs runs;
  return runs;
}

// The dialogue text that had been produced when operation `failed` of a
// run in this output mode was reached. In interactive mode every text goes
// out before the next operation; a pipe's buffer holds some of it back, so
// its text is read off the interactive run at the same point of the
// dialogue. A block of output that fails is lost with its text.
std::string dialogue_text_before(file_kind kind, int failed) {
  const test_system& run = clean().of(kind);
  if (kind == file_kind::character_device || run.log[failed - 1] == "write output") {
    return written_before(run, failed);
  }
  int others = failed - count_before(run, "write output", failed);
  return written_before(clean().interactive, nth_other_than_output(clean().interactive, others));
}

// Asserts the files that a run failing at operation `failed` leaves.
void expect_files_after_failure(const test_system& run, file_kind kind, int failed) {
  EXPECT_EQ(run.contents("zones/z001"), worked_example_zone(7));
  EXPECT_EQ(run.contents("zones/z003"), worked_example_zone(2));
  const test_system& reference = clean().of(kind);
  for (const converted_file& file : converted_files) {
    std::string name = file.name;
    if (count_before(reference, "create " + name, failed) == 0) {
      EXPECT_EQ(run.exists(name), file.existed) << name;
      EXPECT_EQ(run.contents(name), file.existed ? old_converted_text : "") << name;
      continue;
    }
    std::size_t blocks =
        static_cast<std::size_t>(count_before(reference, "write file " + name, failed));
    std::string complete = reference.contents(name);
    EXPECT_EQ(run.contents(name), complete.substr(0, std::min(blocks * 128, complete.size())))
        << name;
  }
}

struct fault {
  const char* what;
  int32_t code;  // 0: a short read of one byte instead
  const char* message;
};

const fault faults[] = {
    {"access denied", 5, "Acc\xE8s au fichier refus\xE9"},
    {"fallback number", 112, "Erreur E/S 112"},
    {"short read", 0, "Lecture au-del\xE0 de la fin de fichier"},
};

// The first operation of the report after operation `failed` of run. A
// converted file whose last block fails is still released before the check
// that ends the run; nothing else happens between a failure and its report.
int first_of_report(const test_system& run, int failed) {
  const std::string& operation = run.log[failed - 1];
  const std::string written = "write file ";
  bool released = operation.rfind(written, 0) == 0 && failed < run.operations &&
                  run.log[failed] == "close " + operation.substr(written.size());
  return failed + (released ? 2 : 1);
}

bool is_read(const std::string& operation) {
  return operation == "read input" || operation.rfind("read file ", 0) == 0;
}

struct fault_case {
  file_kind output_kind;
  fault injected;
};

void PrintTo(const fault_case& c, std::ostream* out) {
  *out << (c.output_kind == file_kind::pipe ? "piped, " : "interactive, ") << c.injected.what;
}

std::string case_name(const testing::TestParamInfo<fault_case>& info) {
  return (info.param.output_kind == file_kind::pipe ? "Piped_" : "Interactive_") +
         case_name_of(info.param.injected.what);
}

class FaultAtEveryOperation : public testing::TestWithParam<fault_case> {};

TEST_P(FaultAtEveryOperation, EndsWithItsReportAndLosesNothingWritten) {
  const fault_case& c = GetParam();
  const test_system& reference = clean().of(c.output_kind);
  ASSERT_EQ(reference.failures.size(), 0u);
  for (int failed = 1; failed <= reference.operations; ++failed) {
    const std::string& operation = reference.log[failed - 1];
    if (c.injected.code == 0 && !is_read(operation)) continue;
    SCOPED_TRACE("operation " + std::to_string(failed) + ": " + operation);
    test_system run = session(c.output_kind);
    if (c.injected.code == 0) {
      run.short_reads = {reference.key_of(failed)};
    } else {
      run.failures = {{reference.key_of(failed), c.injected.code}};
    }
    int status = run_program(run);

    if (c.injected.code == 0 && operation == "read input") {
      // A short read of the console is no failure: the dialogue reads on.
      EXPECT_EQ(status, 0);
      EXPECT_EQ(run.output, reference.output);
      for (const converted_file& file : converted_files) {
        EXPECT_EQ(run.contents(file.name), reference.contents(file.name));
      }
      continue;
    }
    EXPECT_EQ(status, 1);
    for (int op = first_of_report(run, failed); op <= run.operations; ++op) {
      EXPECT_EQ(run.log[op - 1], "write output") << "operation " << op;
    }
    std::string before = dialogue_text_before(c.output_kind, failed);
    bool final_flush = failed == reference.operations && operation == "write output";
    EXPECT_EQ(masked(run.output),
              final_flush ? before : before + report(c.injected.message) + "\r\n");
    expect_files_after_failure(run, c.output_kind, failed);
  }
}

std::vector<fault_case> all_fault_cases() {
  std::vector<fault_case> cases;
  for (file_kind kind : {file_kind::character_device, file_kind::pipe}) {
    for (const fault& f : faults) cases.push_back({kind, f});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Session, FaultAtEveryOperation, testing::ValuesIn(all_fault_cases()),
                         case_name);

// After a first failure, the report's own writes fail in turn: the waiting
// text (whose failure is reported instead, by a second pass), the report
// and its empty line (whose failures are not examined).
class FaultInTheReport : public testing::TestWithParam<file_kind> {};

TEST_P(FaultInTheReport, SecondFailureIsReportedOrIgnoredAsItsStepSays) {
  const file_kind kind = GetParam();
  const test_system& reference = clean().of(kind);
  const std::string second_report = report("Erreur E/S 232") + "\r\n";
  int waiting_text_failures = 0;
  for (int failed = 1; failed < reference.operations; ++failed) {
    test_system once = session(kind);
    once.failures = {{reference.key_of(failed), 5}};
    run_program(once);
    std::vector<std::pair<int, std::string>> writes = writes_by_operation(once);
    for (int second = first_of_report(once, failed); second <= once.operations; ++second) {
      SCOPED_TRACE("operations " + std::to_string(failed) + " and " + std::to_string(second));
      test_system twice = session(kind);
      twice.failures = {{reference.key_of(failed), 5}, {once.key_of(second), 232}};
      EXPECT_EQ(run_program(twice), 1);
      expect_files_after_failure(twice, kind, failed);
      std::string expected;
      if (second == writes.back().first) {
        expected = masked(once.output.substr(0, once.output.size() - 2));
      } else if (second == writes[writes.size() - 2].first) {
        expected = written_before(once, second) + "\r\n";
      } else {
        ++waiting_text_failures;
        expected = written_before(once, failed) + second_report;
      }
      EXPECT_EQ(masked(twice.output), expected);
    }
  }
  // Only a pipe holds text back for the report to write out first.
  EXPECT_EQ(waiting_text_failures > 0, kind == file_kind::pipe);
}

INSTANTIATE_TEST_SUITE_P(Session, FaultInTheReport,
                         testing::Values(file_kind::character_device, file_kind::pipe),
                         [](const testing::TestParamInfo<file_kind>& info) {
                           return info.param == file_kind::pipe ? "Piped" : "Interactive";
                         });

}  // namespace
