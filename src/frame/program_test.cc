/*
 * Runs the whole program on a test_system with scripted input and compares the exit status, the
 * console text and the files. Input arrives in pieces, and output is kept both as one text and as
 * separate writes, so a test can also check when text went out. Failures are injected by operation
 * name and occurrence. Except on an interactive console, the dialogue text waits in a buffer, so
 * in a short session the first write may come only with the report or at the end.
 */
#include "frame/program.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/test_system.h"
#include "platform/windows_error_codes.h"

namespace {

// Parentheses are needed: braces would make a string of two characters, 44 and 0.
const std::string record44(44, '\0');

// Three blanks follow each default, and the typed reply is not part of the output. The line end
// after them is the program's own.
const std::string settings_transcript =
    "pathz  = D:\\qz\\   \r\nfnbase = qzc   \r\nexit with zn less equal 0\r\n";

// The report's lines after the first, which carries the address.
std::string report_message(const std::string& output) {
  // The search starts at the report, since the dialogue before it has line ends too.
  std::string::size_type start = output.find("Exception ");
  if (start == std::string::npos) return "<no report>";
  return output.substr(output.find("\r\n", start) + 2);
}

TEST(Program, WorkedRunWithDefaultSettings) {
  test_system system;
  system.add_file("D:\\qz\\z007", std::string(1523 * 44, '\0'));
  // Zone 7 exists and zone 8 does not, so one run covers the conversion, the missing file and the
  // end by 0.
  system.input_pieces = {"\r\n", "\r\n", "7\r\n", "8\r\n", "0\r\n"};
  EXPECT_EQ(run_program(system), 0);
  EXPECT_EQ(system.output, settings_transcript +
                               "zn = Convert D:\\qz\\z007\r\nNumber of stars : 1523\r\n"
                               "zn = File D:\\qz\\z008 not found!\r\nzn = ");
  EXPECT_EQ(system.contents("qzc007").size(), 1523u * 127u);
  EXPECT_FALSE(system.exists("qzc008"));
}

TEST(Program, InteractiveConsoleShowsEachPromptBeforeTheReply) {
  test_system system;
  system.output_kind = file_kind::character_device;
  system.input_pieces = {"\n", "\n", "0\n"};
  EXPECT_EQ(run_program(system), 0);
  // The prompt, its value and the blanks go out as one write before the read; the line end follows
  // the reply as a second one.
  EXPECT_EQ(system.output_writes,
            (std::vector<std::string>{"pathz  = D:\\qz\\   ", "\r\n", "fnbase = qzc   ", "\r\n",
                                      "exit with zn less equal 0\r\n", "zn = "}));
}

// The address shown when the given operation of an interactive session
// fails: the 8 digits after " dans " on the report's first line.
std::string address_when_failing(const test_system::operation_key& operation) {
  test_system system;
  system.output_kind = file_kind::character_device;
  system.input_pieces = {"\n", "\n", "0\n"};
  system.failures = {{operation, error_access_denied}};
  EXPECT_EQ(run_program(system), 1);
  // The first line of the report ends in the 8 digits, a full stop and the line end, so the digits
  // sit just before the match. The test for less than 8 keeps the subtraction from wrapping.
  std::string::size_type line_end = system.output.find(".\r\n", system.output.find("Exception "));
  return line_end == std::string::npos || line_end < 8 ? "" : system.output.substr(line_end - 8, 8);
}

TEST(Program, PromptReplyAndLineEndOfASettingEachHaveTheirOwnCheck) {
  // A check left out would leave its failure to the next one, whose
  // address the report would then show.
  std::string prompt = address_when_failing({"write output", 1});
  std::string reply = address_when_failing({"read input", 1});
  std::string line_end = address_when_failing({"write output", 2});
  // Rules out the empty string that stands for a report not found.
  EXPECT_EQ(prompt.size(), 8u);
  EXPECT_NE(prompt, reply);
  EXPECT_NE(reply, line_end);
  EXPECT_NE(prompt, line_end);
}

TEST(Program, RepliesReplaceSettingsExactlyAsTyped) {
  test_system system;
  system.add_file(" data/ z007", record44);
  // The blanks around data/ stay in the path, while a reply of a blank and a tab keeps the default
  // qzc. No 0 follows the 7, so the end of input ends the run.
  system.input_pieces = {" data/ \r\n", " \t\r\n", "7\r\n"};
  EXPECT_EQ(run_program(system), 0);
  EXPECT_TRUE(system.exists("qzc007"));
  system = test_system();
  system.add_file("dataz016", record44);
  // No separator is added after data, the byte 0xE9 alone counts as text, and x10 is zone 16,
  // hence 016.
  system.input_pieces = {"data\n", "\xE9\n", "x10\n"};
  EXPECT_EQ(run_program(system), 0);
  EXPECT_TRUE(system.exists(std::string("\xE9") + "016"));
}

TEST(Program, EndOfInputAtTheFirstPromptKeepsDefaultsAndEndsNormally) {
  test_system system;
  EXPECT_EQ(run_program(system), 0);
  EXPECT_EQ(system.output, settings_transcript + "zn = ");
  // The end of input is remembered: the later prompts do not read again.
  EXPECT_EQ(system.reads_of_input, 1);
}

TEST(Program, InvalidZoneNumberReportsAfterTheWaitingText) {
  test_system system;
  // All replies come in one piece, and the 7 after the invalid number is never used.
  system.input_pieces = {"\n\nabc\n7\n"};
  EXPECT_EQ(run_program(system), 1);
  std::string expected_start =
      settings_transcript + "zn = Exception EInOutError dans le module zoneconv dans ";
  EXPECT_EQ(system.output.substr(0, expected_start.size()), expected_start);
  EXPECT_EQ(report_message(system.output), "Saisie num\xE9rique incorrecte.\r\n\r\n");
  // The report went out in two requests of its own, after the waiting text.
  ASSERT_GE(system.output_writes.size(), 3u);
  EXPECT_EQ(system.output_writes.back(), "\r\n");
}

TEST(Program, EmptyZoneFileIs100AndLeavesTheConvertedFileEmpty) {
  test_system system;
  system.add_file("D:\\qz\\z001", "");
  system.input_pieces = {"\n\n1\n"};
  // The first read fails before a line exists, so neither a line nor a count is written.
  EXPECT_EQ(run_program(system), 1);
  EXPECT_EQ(report_message(system.output), "Lecture au-del\xE0 de la fin de fichier.\r\n\r\n");
  EXPECT_EQ(system.output.find("Number of stars"), std::string::npos);
  EXPECT_EQ(system.contents("qzc001"), "");
}

TEST(Program, FailingWaitingTextIsReportedInsteadOfTheFirstFailure) {
  test_system system;
  system.input_pieces = {"\n\nabc\n"};
  // The invalid number is caught first, but writing out the waiting text fails with 232, and a
  // second pass reports that instead. The dialogue text is lost, so the output starts with the
  // report.
  system.failures = {{{"write output", 1}, error_no_data}};  // the waiting text in the report
  EXPECT_EQ(run_program(system), 1);
  EXPECT_EQ(report_message(system.output), "Erreur E/S 232.\r\n\r\n");
  EXPECT_EQ(system.output.substr(0, 10), "Exception ");
}

TEST(Program, FailedFinalWriteOfANormalEndIsExitStatus1) {
  test_system system;
  system.input_pieces = {"\n\n0\n"};
  // The dialogue has already ended normally when this write fails, so there is no report and only
  // the status tells of the loss.
  system.failures = {{{"write output", 1}, error_disk_full}};  // the only write of output
  EXPECT_EQ(run_program(system), 1);
  EXPECT_EQ(system.output, "");
}

TEST(Program, MissingStandardOutputEndsWithStatus1AndNothingShown) {
  test_system system;
  system.output_kind = std::nullopt;
  system.input_pieces = {"\n\n0\n"};
  EXPECT_EQ(run_program(system), 1);
  // The first prompt's check already fails, so no reply is asked for.
  EXPECT_EQ(system.reads_of_input, 0);
}

}  // namespace
