// The command line carried out: a usage error's status and words, help
// and version on standard output.
#include "batch/run/batch_program.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/test_system.h"

namespace {

// The option is given as -j but named --jobs in the message. The expected text is joined with
// text_line_end because the lines are written with the system's line ends, not a bare newline.
TEST(CommandLine, UsageErrorIsStatusTwoWithAHintOnStandardError) {
  test_system system;
  EXPECT_EQ(run_command_line(system, {"-j", "many", "1"}, "1.0.0"), 2);
  EXPECT_EQ(system.output, "");
  EXPECT_EQ(system.error_output,
            "zoneconv: option '--jobs' needs a number, not 'many'" + std::string(text_line_end) +
                "Try 'zoneconv --help' for more information." + std::string(text_line_end));
}

TEST(CommandLine, PrefixNamingADirectoryIsRefusedWithTheFix) {
  for (std::string option : {"--pathz", "--fnbase"}) {
    test_system system;
    // The entry is marked as a directory, which is what sets this case apart from the prefixes
    // accepted below.
    system.add_file("out", "").directory = true;
    system.add_file("z001", "");
    EXPECT_EQ(run_command_line(system, {option, "out", "1"}, "1.0.0"), 2) << option;
    EXPECT_EQ(system.error_output,
              "zoneconv: " + option + " out is a directory; did you mean out/?" +
                  std::string(text_line_end) + "Try 'zoneconv --help' for more information." +
                  std::string(text_line_end));
    // Nothing was tried.
    EXPECT_EQ(system.output, "");
    // Still the two entries added above, so the refusal came before any file was made.
    EXPECT_EQ(system.files.size(), 2u);
  }
  // With the separator, or a file, or nothing of that name: a prefix.
  for (std::string fnbase : {"out/", "file", "none"}) {
    test_system system;
    system.add_file("out", "").directory = true;
    system.add_file("file", "");
    system.add_file("out/z001", "");
    // Status 1 shows that the prefix passed the usage checks and the batch run was entered; a
    // refused prefix would give 2.
    EXPECT_EQ(run_command_line(system, {"-p", "out/", "-f", fnbase, "-q", "1"}, "1.0.0"), 1)
        << fnbase;
    // Only the phrase is looked for, as the run may report failures of its own on the same stream.
    EXPECT_EQ(system.error_output.find("is a directory"), std::string::npos) << fnbase;
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  test_system system;
  EXPECT_EQ(run_command_line(system, {"-V"}, "1.2.3"), 0);
  // Searching backwards from position 0 can match only at the start, so this tests how the output
  // begins and leaves the rest of the licence free to change.
  EXPECT_EQ(system.output.rfind("zoneconv 1.2.3" + std::string(text_line_end) +
                                    "Copyright (c) 2026 the zoneconv authors" +
                                    std::string(text_line_end) + "MIT License",
                                0),
            0u)
      << system.output;
  // A second system, because output accumulates in one and the help would then follow the version
  // text instead of starting at 0.
  test_system helped;
  EXPECT_EQ(run_command_line(helped, {"-h"}, "1.2.3"), 0);
  EXPECT_EQ(helped.output.rfind("Usage: zoneconv [OPTION]... ZONE...", 0), 0u);
  EXPECT_EQ(helped.error_output, "");
}

}  // namespace
