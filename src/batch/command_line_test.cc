/*
 * Checks the command line at two levels: parse_command_line for the settings, action or error it
 * returns, and run_command_line for its exit status and what it writes. The parsing tests go
 * through parsed, while the running tests give run_command_line a test_system, whose output and
 * error_output hold the text for comparison.
 */
#include "batch/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/test_system.h"

namespace {

using arguments = std::vector<std::string>;

// The fixed 6 is what a line without --jobs must come out with, whatever machine runs the test.
command_line parsed(const arguments& words) { return parse_command_line(words, 6); }

TEST(CommandLine, TakesTheOptionsInTheirGnuForms) {
  command_line line = parsed({"1-3"});
  EXPECT_EQ(line.what, command_line::action::convert);
  EXPECT_EQ(line.settings.pathz, "D:\\qz\\");
  EXPECT_EQ(line.settings.fnbase, "qzc");
  EXPECT_EQ(line.settings.jobs, 6);  // the processors available
  EXPECT_FALSE(line.settings.quiet);
  EXPECT_FALSE(line.settings.no_sync);  // flushed unless asked
  EXPECT_EQ(line.settings.zones, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(parsed({"--no-sync", "1"}).settings.no_sync);

  // Six spellings of one request, so a single set of expectations serves them all. In "-qj2" the q
  // takes no value and j takes the 2.
  for (const arguments& words :
       {arguments{"-p", "in/", "-f", "out/", "-j", "2", "-q", "7"},
        arguments{"--pathz", "in/", "--fnbase", "out/", "--jobs", "2", "--quiet", "7"},
        arguments{"--pathz=in/", "--fnbase=out/", "--jobs=2", "-q", "7"},
        arguments{"-pin/", "-fout/", "-qj2", "7"},
        arguments{"7", "-q", "-j2", "-p", "in/", "-f", "out/"},
        arguments{"-q", "-j", "2", "-p", "in/", "-f", "out/", "--", "7"}}) {
    command_line line = parsed(words);
    EXPECT_EQ(line.what, command_line::action::convert) << words[0] << ": " << line.error;
    EXPECT_EQ(line.settings.pathz, "in/") << words[0];
    EXPECT_EQ(line.settings.fnbase, "out/") << words[0];
    EXPECT_EQ(line.settings.jobs, 2) << words[0];
    EXPECT_TRUE(line.settings.quiet) << words[0];
    EXPECT_EQ(line.settings.zones, std::vector<int32_t>{7}) << words[0];
  }
}

TEST(CommandLine, HelpAndVersionWinOverEverythingElse) {
  EXPECT_EQ(parsed({"--help"}).what, command_line::action::help);
  EXPECT_EQ(parsed({"-h", "1"}).what, command_line::action::help);
  EXPECT_EQ(parsed({"--version"}).what, command_line::action::version);
  // -V comes first and settles the result before -j is reached.
  EXPECT_EQ(parsed({"-V", "-j", "0"}).what, command_line::action::version);
}

TEST(CommandLine, RefusesBadUseWithAReason) {
  // Only the action and the presence of a message are checked here, not its wording.
  for (const arguments& words :
       {arguments{}, arguments{"-q"}, arguments{"--frobnicate", "1"}, arguments{"-x", "1"},
        arguments{"1-x"}, arguments{"1", "0"}, arguments{"-j", "0", "1"},
        arguments{"-j", "-2", "1"}, arguments{"-j", "many", "1"}, arguments{"-p"},
        arguments{"1", "--jobs"}}) {
    command_line line = parsed(words);
    // The first list is empty, so words[0] may be read only after the test for that.
    EXPECT_EQ(line.what, command_line::action::usage_error) << (words.empty() ? "" : words[0]);
    EXPECT_NE(line.error, "");
  }
}

TEST(CommandLine, UsageErrorIsStatusTwoWithAHintOnStandardError) {
  test_system system;
  EXPECT_EQ(run_command_line(system, {"1-x"}, "1.0.0"), 2);
  // Standard output stays empty, so the message cannot mix with output a caller collects.
  EXPECT_EQ(system.output, "");
  EXPECT_EQ(system.error_output,
            "zoneconv: not a list of zones: '1-x'" + std::string(text_line_end) +
                "Try 'zoneconv --help' for more information." + std::string(text_line_end));
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  test_system system;
  EXPECT_EQ(run_command_line(system, {"-V"}, "1.2.3"), 0);
  EXPECT_EQ(system.output, "zoneconv 1.2.3" + std::string(text_line_end));
  // A second system, so that the version text written above is not in the output compared.
  test_system helped;
  EXPECT_EQ(run_command_line(helped, {"-h"}, "1.2.3"), 0);
  // rfind from position 0 can match only at the very start, so this tests that the help begins
  // with the usage line.
  EXPECT_EQ(helped.output.rfind("Usage: zoneconv [OPTION]... ZONE...", 0), 0u);
  EXPECT_EQ(helped.error_output, "");
}

}  // namespace
