/*
 * Runs the console against a scripted test system: standard input arrives in the pieces a test
 * lists, so a line end, number or Ctrl-Z can be made to fall on either side of a refill. Two
 * table-driven suites read replies and zone numbers one after another from a single console, so
 * what one read leaves behind decides the next. The other tests cover failing or missing streams
 * and the moment buffered output reaches the system.
 */
#include "dialogue/console.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inout/io_check.h"
#include "inout/io_error_scope.h"
#include "platform/test_system.h"
#include "platform/windows_error_codes.h"

namespace {

struct reply_case {
  const char* name;
  std::vector<std::string> pieces;   // what each read of standard input returns
  std::vector<std::string> replies;  // the replies read one after another
};

class ReplyReader : public testing::TestWithParam<reply_case> {};

TEST_P(ReplyReader, TakesLinesAcrossRefills) {
  io_error_scope errors;
  test_system system;
  system.input_pieces = GetParam().pieces;
  console c(system);
  for (const std::string& expected : GetParam().replies) EXPECT_EQ(read_reply(c), expected);
  EXPECT_EQ(take_io_error(), 0);
}

// Joined on with + and not written inside a literal, where the escape in "\x1ab" would take the b
// as a further hex digit.
const std::string ctrl_z = "\x1a";

// A Ctrl-Z ends a reply only as the first byte of a refill; elsewhere it is text. In "a\rb\r\r\n"
// the first two carriage returns are dropped, since no line feed follows them, and the third ends
// the line, giving "ab". The long line is 128 + 128 + 44 bytes, so it takes three refills. The
// byte 0xFF must not be mistaken for the -1 that marks the end of input.
INSTANTIATE_TEST_SUITE_P(
    Pieces, ReplyReader,
    testing::Values(
        reply_case{"CrLf", {"abc\r\n", "def\r\n"}, {"abc", "def", ""}},
        reply_case{"LfAlone", {"\nabc\n"}, {"", "abc", ""}},
        reply_case{"CrLfSplitAcrossRefills", {"abc\r", "\ndef\n"}, {"abc", "def"}},
        reply_case{"LoneCrDropped", {"a\rb\r\r\n"}, {"ab"}},
        reply_case{"CrLastInRefillThenText", {"a\r", "b\n"}, {"ab"}},
        reply_case{"CrThenEndOfInput", {"a\r"}, {"a", ""}},
        reply_case{"NoLineEndBeforeEndOfInput", {"abc"}, {"abc", ""}},
        reply_case{"CtrlZInsideIsText", {"a" + ctrl_z + "b\n"}, {"a" + ctrl_z + "b"}},
        reply_case{"CtrlZFirstInRefillEnds", {"abc\n", ctrl_z + "def\n"}, {"abc", "", ""}},
        reply_case{"CtrlZFirstAfterSplitLine", {"abc", ctrl_z + "def\n"}, {"abc", ""}},
        reply_case{"CtrlZAfterSplitCr", {"abc\r", ctrl_z + "\n"}, {"abc", ""}},
        reply_case{"LongLineInPieces",
                   {std::string(128, 'x'), std::string(128, 'y'), std::string(44, 'z') + "\r\n"},
                   {std::string(128, 'x') + std::string(128, 'y') + std::string(44, 'z')}},
        reply_case{"HighBytesPassUnchanged", {"\xE9\xFF\x01 \n"}, {"\xE9\xFF\x01 "}}),
    [](const testing::TestParamInfo<reply_case>& info) { return info.param.name; });

struct number_case {
  const char* name;
  std::vector<std::string> pieces;
  // 0 is expected both at the end of input and for a number that is zero.
  std::vector<int32_t> numbers;  // the zone numbers read one after another
};

class ZoneNumberReader : public testing::TestWithParam<number_case> {};

TEST_P(ZoneNumberReader, SkipsBlanksAndDiscardsTheRestOfTheLine) {
  io_error_scope errors;
  test_system system;
  system.input_pieces = GetParam().pieces;
  console c(system);
  for (int32_t expected : GetParam().numbers) EXPECT_EQ(read_zone_number(c), expected);
  EXPECT_EQ(take_io_error(), 0);
}

// Here a Ctrl-Z ends the input wherever it stands: after the 3 it closes the number, and the 8 in
// the next piece is never reached. Thirty-two zeros fill the digit buffer, so the 7 behind them is
// discarded with the rest of its line and the result is 0 without an error.
INSTANTIATE_TEST_SUITE_P(
    Pieces, ZoneNumberReader,
    testing::Values(number_case{"OnePerLine", {"7\r\n8\r\n"}, {7, 8, 0}},
                    number_case{
                        "EmptyLinesAndBlanksSkipped", {"\r\n\n \t 7\r\n", "\x01 8\n"}, {7, 8, 0}},
                    number_case{"RestOfLineDiscarded", {"7 and more 9\r\n8\r\n"}, {7, 8}},
                    number_case{"NumberSplitAcrossRefills", {"12", "34\n"}, {1234, 0}},
                    number_case{"LastLineWithoutLineEnd", {"7"}, {7, 0}},
                    number_case{"CtrlZWhileSkipping", {"  " + ctrl_z + "7\n"}, {0, 0}},
                    number_case{"CtrlZAfterDigits", {"3" + ctrl_z + "5\n", "8\n"}, {3, 0}},
                    number_case{"CtrlZWhileDiscarding", {"3 x" + ctrl_z + "\n8\n"}, {3, 0}},
                    number_case{"ThirtyTwoBytesCount", {std::string(32, '0') + "7\n8\n"}, {0, 8}},
                    number_case{"CtrlZFirstInRefill", {ctrl_z + "7\n"}, {0}},
                    number_case{"EmptyInput", {}, {0, 0}}),
    [](const testing::TestParamInfo<number_case>& info) { return info.param.name; });

TEST(ConsoleInput, InvalidNumberLeaves106AfterDiscardingItsLine) {
  io_error_scope errors;
  test_system system;
  system.input_pieces = {"12a rest\r\n", "next\r\n"};
  console c(system);
  read_zone_number(c);
  EXPECT_EQ(take_io_error(), io_error_invalid_number);
  EXPECT_EQ(read_reply(c), "next");
}

TEST(ConsoleInput, EndOfInputHoldsWithoutFurtherReads) {
  test_system system;
  system.input_pieces = {"", "7\n"};  // the first read returns nothing
  console c(system);
  EXPECT_EQ(read_reply(c), "");
  EXPECT_EQ(read_zone_number(c), 0);
  EXPECT_EQ(read_reply(c), "");
  // If the end were not remembered, the second call would read the next piece and return 7.
  EXPECT_EQ(system.reads_of_input, 1);
}

TEST(ConsoleInput, MissingStandardInputIs104AtTheFirstRead) {
  io_error_scope errors;
  test_system system;
  system.input_available = false;
  console c(system);
  EXPECT_EQ(read_reply(c), "");
  EXPECT_EQ(take_io_error(), io_error_no_standard_input);
  EXPECT_EQ(system.reads_of_input, 0);
}

TEST(ConsoleInput, FailedReadLeavesTheSystemCodeAndEndsTheRead) {
  io_error_scope errors;
  test_system system;
  system.input_pieces = {"abc\n"};
  // The key is an operation and which occurrence of it fails, here the first read.
  system.failures = {{{"read input", 1}, error_invalid_handle}};
  console c(system);
  EXPECT_EQ(read_zone_number(c), 0);
  EXPECT_EQ(take_io_error(), error_invalid_handle);
}

TEST(ConsoleInput, ClosedPipeIsTheEndOfInputAndNoFailure) {
  io_error_scope errors;
  test_system system;
  system.input_pieces = {"7\n", "8\n"};
  system.failures = {{{"read input", 2}, error_broken_pipe}};
  console c(system);
  EXPECT_EQ(read_zone_number(c), 7);
  EXPECT_EQ(read_reply(c), "");
  EXPECT_EQ(read_zone_number(c), 0);
  EXPECT_EQ(take_io_error(), 0);
  // The line feed after the 7 ends the discarding without a refill, so the second read comes with
  // read_reply; the last call finds the end already reached and makes none.
  EXPECT_EQ(system.operations, 2);
}

TEST(ConsoleOutput, InteractiveConsoleWritesOutAtEveryFlushAndLineEnd) {
  test_system system;
  system.output_kind = file_kind::character_device;
  console c(system);
  write_text(c, "zn = ");
  flush_if_interactive(c);
  write_text(c, "Convert x");
  write_line_end(c);
  // Text waits in the buffer until a flush, so a line and its line end arrive as one write.
  EXPECT_EQ(system.output_writes, (std::vector<std::string>{"zn = ", "Convert x\r\n"}));
}

TEST(ConsoleOutput, FileOrPipeGetsWholeBlocksAndTheRestAtTheEnd) {
  test_system system;
  system.output_kind = file_kind::disk;
  console c(system);
  std::string text(300, 'a');
  write_text(c, text);
  flush_if_interactive(c);
  write_line_end(c);
  // Of the 300 bytes two blocks of 128 have gone out; the other 44 and the 2 of the line end wait,
  // because flush_if_interactive does nothing for a disk file.
  EXPECT_EQ(system.output_writes.size(), 2u);
  write_waiting_output(c);
  ASSERT_EQ(system.output_writes.size(), 3u);
  EXPECT_EQ(system.output_writes[2].size(), 300u - 256u + 2u);
  EXPECT_EQ(system.output, text + "\r\n");
}

TEST(ConsoleOutput, MissingStandardOutputIs105AtTheFirstWrite) {
  io_error_scope errors;
  test_system system;
  system.output_kind = std::nullopt;
  console c(system);
  write_text(c, "pathz  = ");
  EXPECT_EQ(take_io_error(), io_error_unusable_output);
  // The kind of the output is asked for first, and without one it is not marked as opened.
  EXPECT_FALSE(c.output_opened);
}

}  // namespace
