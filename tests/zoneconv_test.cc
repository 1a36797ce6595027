// End-to-end scenarios: the built program, driven through pipes, files and
// a pseudo-terminal, in a directory of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef ZONECONV_LOCK_WITH_FLOCK
#include <sys/file.h>
#endif

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "catalogue/worked_example.h"
#include "program_runner.h"

namespace {

// What the program shows from its start up to the first "zn = ", which the tests add themselves.
// Through a pipe nothing echoes the replies, so each prompt's three trailing blanks are followed
// directly by the program's own "\r\n". It holds whether the two settings are replied to or the
// input ends early. A run that fails at the first reply never gets this far and is compared with
// the first prompt alone.
const std::string settings_transcript =
    "pathz  = D:\\qz\\   \r\nfnbase = qzc   \r\nexit with zn less equal 0\r\n";

// "Exception <class> dans le module zoneconv dans <8 hex digits>.\r\n" then
// the message line and the empty line, at the very end of the output.
const std::regex report_pattern(
    "Exception (EInOutError|EOutOfMemory) dans le module zoneconv dans ([0-9A-F]{8})\\.\r\n"
    "([^\r\n]*)\r\n\r\n$");

// The message line of the report that ends the output, or "<no report>".
std::string report_message(const std::string& output) {
  // The groups of report_pattern are 1 the class, 2 the address and 3 the message line. The
  // placeholder is unlike any message expected here, so a run without a report fails its
  // comparison and says why.
  std::smatch match;
  if (!std::regex_search(output, match, report_pattern)) return "<no report>";
  return match[3];
}

// The shown address of that report, or "" without one.
std::string report_address(const std::string& output) {
  std::smatch match;
  return std::regex_search(output, match, report_pattern) ? std::string(match[2]) : "";
}

// The exception class named by that report, or "" without one.
std::string report_class(const std::string& output) {
  std::smatch match;
  return std::regex_search(output, match, report_pattern) ? std::string(match[1]) : "";
}

// The output before the report.
std::string before_report(const std::string& output) {
  // Without a report find gives npos and substr then keeps the whole output, so tests can call
  // this on successful runs too. It looks for the bare word, not for report_pattern, so a
  // malformed report is cut off as well.
  return output.substr(0, output.find("Exception "));
}

// Runs the program in dir with these bytes as its input and every other option at its default;
// tests that need a limit, a locale or another kind of handle fill in run_options themselves.
run_result run_with_input(const temp_directory& dir, const std::string& input) {
  run_options options;
  options.input_bytes = input;
  return run_program_in(dir, options);
}

bool running_as_root() { return geteuid() == 0; }

// The runner's own failure to start a program is status 122 with the
// system's reason on standard error, never taken for the program's.
TEST(Run, AProgramThatCannotStartIsSaidSo) {
  temp_directory dir;
  run_options options;
  options.program = dir / "no-such-program";
  run_result result = run_program_in(dir, options);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 122);
  EXPECT_EQ(result.errors,
            "program_runner: the program could not be started: No such file or directory\n");
}

TEST(Run, WorkedRunWithDefaultSettings) {
  temp_directory dir;
  // Backslash and colon are ordinary characters in a file name here, so this is one file directly
  // in dir and no directories are needed for it.
  write_file(dir / "D:\\qz\\z007", worked_example_zone(1523));
  // The four replies keep both settings, convert zone 7, ask for the missing zone 8 and end with
  // 0. They end in "\r\n" where most other tests send "\n" alone; both must be taken.
  run_result run = run_with_input(dir, "\r\n\r\n7\r\n8\r\n0\r\n");
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, settings_transcript +
                            "zn = Convert D:\\qz\\z007\r\nNumber of stars : 1523\r\n"
                            "zn = File D:\\qz\\z008 not found!\r\nzn = ");
  // The default fnbase has no directory, so the converted file lands in the directory the program
  // runs in, with the zone number filled up to three digits.
  EXPECT_EQ(read_file(dir / "qzc007"), worked_example_lines(1523));
  EXPECT_FALSE(file_exists(dir / "qzc008"));
}

TEST(Run, SettingsReplacedByRepliesAndTwoZonesInOneRun) {
  temp_directory dir;
  std::filesystem::create_directory(dir / "zones");
  std::filesystem::create_directory(dir / "out");
  write_file(dir / "zones/z001", worked_example_zone(3));
  // Seven bytes after two whole records: the run must count 2 stars and drop the rest without a
  // report.
  write_file(dir / "zones/z1000", worked_example_zone(2) + "partial");
  // $3E8 is hexadecimal, 3*256 + 14*16 + 8 = 1000, and the words after the blank are ignored.
  // Three digits are a minimum width, so the names become z1000 and c1000. The reply -5 ends the
  // dialogue as 0 does.
  run_result run = run_with_input(dir, "zones/\nout/c\n1\n$3E8 trailing words\n-5\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output,
            "pathz  = D:\\qz\\   \r\nfnbase = qzc   \r\nexit with zn less equal 0\r\n"
            "zn = Convert zones/z001\r\nNumber of stars : 3\r\n"
            "zn = Convert zones/z1000\r\nNumber of stars : 2\r\nzn = ");
  EXPECT_EQ(read_file(dir / "out/c001"), worked_example_lines(3));
  EXPECT_EQ(read_file(dir / "out/c1000"), worked_example_lines(2));
}

TEST(Run, EndOfInputAtEveryPromptIsANormalEnd) {
  // The last input is a Ctrl-Z (octal 032) before a zone number.
  for (const char* input : {"", "\n", "\n\n", "\0327\n"}) {
    // In the last input the octal escape stops after three digits, so "\0327" is Ctrl-Z followed
    // by '7'. The expected output has no line about zone 7: whatever follows the Ctrl-Z is not
    // read as a reply.
    temp_directory dir;
    run_result run = run_with_input(dir, input);
    EXPECT_EQ(run.exit_status, 0) << input;
    EXPECT_EQ(run.output, settings_transcript + "zn = ") << input;
  }
  temp_directory dir;
  run_options from_file;
  // The same end is expected when the input is a file instead of a pipe; input_bytes stays at its
  // default.
  from_file.input = run_options::input_kind::file;
  EXPECT_EQ(run_program_in(dir, from_file).output, settings_transcript + "zn = ");
}

TEST(Run, LastLineWithoutLineEndIsConverted) {
  temp_directory dir;
  write_file(dir / "D:\\qz\\z007", worked_example_zone(1));
  // The 7 is ended by the end of the input alone. It must still be converted, and the next prompt
  // then meets the end.
  run_result run = run_with_input(dir, "\n\n7");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output,
            settings_transcript + "zn = Convert D:\\qz\\z007\r\nNumber of stars : 1\r\nzn = ");
}

TEST(Run, MissingZoneAndDirectoryAsZoneAreNotFound) {
  temp_directory dir;
  // A directory bearing the zone file's name counts as no zone file: the dialogue goes on instead
  // of ending with a report.
  std::filesystem::create_directory(dir / "D:\\qz\\z002");
  run_result run = run_with_input(dir, "\n\n1\n2\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, settings_transcript +
                            "zn = File D:\\qz\\z001 not found!\r\n"
                            "zn = File D:\\qz\\z002 not found!\r\nzn = ");
  // A zone that is not found must not leave an empty converted file behind.
  EXPECT_FALSE(file_exists(dir / "qzc001"));
  EXPECT_FALSE(file_exists(dir / "qzc002"));
}

TEST(Run, ZoneFileSizes) {
  struct size_case {
    std::size_t bytes;
    std::string expected_output;  // after the settings and "zn = "
    // The whole records in the zone file, at 44 bytes each: 100 bytes give 2 with 12 left over,
    // while 43 give 0. Zero also marks the cases that must end with a report, since the first
    // record cannot be read in full.
    int lines;
  };
  const size_case cases[] = {
      {0, "Convert D:\\qz\\z007\r\n", 0},
      {43, "Convert D:\\qz\\z007\r\n", 0},
      {44, "Convert D:\\qz\\z007\r\nNumber of stars : 1\r\nzn = ", 1},
      {100, "Convert D:\\qz\\z007\r\nNumber of stars : 2\r\nzn = ", 2},
  };
  for (const size_case& c : cases) {
    temp_directory dir;
    write_file(dir / "D:\\qz\\z007", worked_example_zone(3).substr(0, c.bytes));
    // If the old file were overwritten without being emptied, some of the 5000 marks would remain
    // after the new lines. In the failing cases they must be gone too, because the converted file
    // is emptied before the first record is read.
    write_file(dir / "qzc007", std::string(5000, 'x'));  // longer than the new contents
    run_result run = run_with_input(dir, "\n\n7\n");
    EXPECT_EQ(before_report(run.output), settings_transcript + "zn = " + c.expected_output)
        << c.bytes;
    EXPECT_EQ(read_file(dir / "qzc007"), worked_example_lines(c.lines)) << c.bytes;
    if (c.lines == 0) {
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(report_message(run.output), "Lecture au-del\xE0 de la fin de fichier.");
    } else {
      EXPECT_EQ(run.exit_status, 0);
    }
  }
}

TEST(Run, InvalidZoneNumberReportIsExactAndItsAddressStable) {
  temp_directory dir;
  // The 7 after the bad reply must never be reached, as the first invalid number ends the program.
  run_result first = run_with_input(dir, "\n\nabc\n7\n");
  run_result second = run_with_input(dir, "\n\n12a\n");
  EXPECT_EQ(first.exit_status, 1);
  EXPECT_EQ(before_report(first.output), settings_transcript + "zn = ");
  EXPECT_EQ(report_class(first.output), "EInOutError");
  EXPECT_EQ(report_message(first.output), "Saisie num\xE9rique incorrecte.");
  // The whole outputs are compared, address included, although the two bad replies differ.
  EXPECT_EQ(first.output, second.output);  // the same call site under address randomisation
  // The search starts where the report begins, so it passes over the prompt before it and finds
  // only one shown after the failure.
  EXPECT_EQ(first.output.find("zn = ", before_report(first.output).size()), std::string::npos);
}

// Each row fails at the I/O check of one place in the program; rows of
// one place show the same address, rows of two places two addresses, and
// each row the same address in two runs. A check deleted from its place
// would leave its failure to the next check, and its row to another
// address.
struct check_site_row {
  // Rows with equal text here are expected to share an address, so this is the key they are
  // grouped by as well as the text of the trace.
  const char* site;
  std::string input;
  run_options::input_kind input_kind;
  // How much of a 20-record zone file is there. With 0 the file exists but is empty, which does
  // not matter to rows that fail before a conversion starts.
  std::size_t zone_bytes;
  // In bytes; only the row for writing a line sets a real limit.
  long file_size_limit;
};

TEST(Run, EachCheckShowsItsOwnAddressStableFromRunToRun) {
  const auto pipe = run_options::input_kind::pipe;
  // The sizes steer each run to its place. One full record (44) is there when creating the
  // converted file is to fail, 43 bytes get past the creation and fail at the first record, and
  // 880 bytes make 20 records whose lines outgrow the limit of 1024.
  const check_site_row rows[] = {
      {"reading the first reply", "", run_options::input_kind::closed, 0, -1},
      {"reading a zone number", "\n\nabc\n", pipe, 0, -1},
      {"reading a zone number", "\n\n$\n", pipe, 0, -1},
      {"creating the converted file", "\nnowhere/qzc\n7\n", pipe, 44, -1},
      {"creating the converted file", "\nD:\\qz\\z\n7\n", pipe, 44, -1},
      {"reading a record", "\n\n7\n", pipe, 43, -1},
      {"writing a line", "\n\n7\n", pipe, 44 * 20, 1024},
  };
  // The address first seen for each place, while the set below holds the addresses of all places
  // so far, to find two places sharing one.
  std::map<std::string, std::string> address_of_site;
  std::set<std::string> addresses;
  for (const check_site_row& row : rows) {
    SCOPED_TRACE(std::string(row.site) + ", input " + row.input);
    std::string shown[2];
    for (std::string& address : shown) {
      // A new directory for each of the two runs, so that the second does not meet a converted
      // file left by the first.
      temp_directory dir;
      write_file(dir / "D:\\qz\\z007", worked_example_zone(20).substr(0, row.zone_bytes));
      run_options options;
      options.input = row.input_kind;
      options.input_bytes = row.input;
      options.file_size_limit = row.file_size_limit;
      address = report_address(run_program_in(dir, options).output);
    }
    // Two runs without a report would both give "" and pass as equal, so that is ruled out first.
    ASSERT_NE(shown[0], "");
    EXPECT_EQ(shown[0], shown[1]);
    // emplace inserts only for a place not seen before; otherwise known points at the earlier
    // entry and shown[0] must match it.
    auto [known, first_of_site] = address_of_site.emplace(row.site, shown[0]);
    if (first_of_site) {
      EXPECT_TRUE(addresses.insert(shown[0]).second) << "another place shows " << shown[0];
    } else {
      EXPECT_EQ(shown[0], known->second);
    }
  }
}

TEST(Run, ReportAccentsFollowTheCharacterSet) {
  temp_directory dir;
  run_options options;
  options.input_bytes = "\n\n$\n";
  options.locale = "C.UTF-8";
  EXPECT_EQ(report_message(run_program_in(dir, options).output),
            "Saisie num\xC3\xA9rique incorrecte.");
  // The same letter is the two bytes C3 A9 in UTF-8 and the single byte E9 otherwise; the tests
  // that set no locale expect the single byte.
  options.locale = "C";
  EXPECT_EQ(report_message(run_program_in(dir, options).output), "Saisie num\xE9rique incorrecte.");
}

struct failure_row {
  const char* name;
  // Called once the zone file is in place, so it may link to that file or change its mode.
  void (*prepare)(const temp_directory&);
  const char* input;
  const char* message;
  // Set for the rows that rest on permission bits, which root would pass straight through.
  bool unprivileged;
};

// GoogleTest finds this by the argument's type and prints the row's name; it would otherwise dump
// the bytes of the struct, pointers included.
void PrintTo(const failure_row& row, std::ostream* out) { *out << row.name; }

class ConversionFailure : public testing::TestWithParam<failure_row> {};

TEST_P(ConversionFailure, EndsWithTheReportAfterTheConvertLine) {
  temp_directory dir;
  write_file(dir / "D:\\qz\\z007", worked_example_zone(4));
  GetParam().prepare(dir);
  run_options options;
  options.input_bytes = GetParam().input;
  options.unprivileged = GetParam().unprivileged;
  run_result run = run_program_in(dir, options);
  EXPECT_EQ(run.exit_status, 1);
  // The Convert line proves that the zone was found and the failure came later, during the
  // conversion.
  EXPECT_NE(before_report(run.output).find("zn = Convert "), std::string::npos);
  EXPECT_EQ(run.output.find("Number of stars"), std::string::npos);
  EXPECT_EQ(report_message(run.output), GetParam().message) << run.output;
  // Matters most where the converted file is the zone file under the same or another name: opening
  // it for writing must not have emptied it.
  EXPECT_EQ(read_file(dir / "D:\\qz\\z007"), worked_example_zone(4));
}

// Rows differ in cause but share messages: a missing directory and an overlong name give an
// incorrect file name, permissions or a directory in the way give access refused, and the zone
// file reached as its own output gives error 32. The names become test names, so they must be
// unique and hold only letters, digits and '_'.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConversionFailure,
    testing::Values(
        failure_row{"MissingDirectoryForConvertedFile", [](const temp_directory&) {},
                    "\nnowhere/qzc\n7\n", "Nom de fichier incorrect.", false},
        failure_row{
            "DirectoryInPlaceOfConvertedFile",
            [](const temp_directory& d) { std::filesystem::create_directory(d / "qzc007"); },
            "\n\n7\n", "Acc\xE8s au fichier refus\xE9.", false},
        failure_row{"ReadOnlyConvertedFile",
                    [](const temp_directory& d) {
                      write_file(d / "qzc007", "old contents");
                      chmod((d / "qzc007").c_str(), 0444);
                    },
                    "\n\n7\n", "Acc\xE8s au fichier refus\xE9.", true},
        failure_row{"UnreadableZoneFile",
                    [](const temp_directory& d) { chmod((d / "D:\\qz\\z007").c_str(), 0); },
                    "\n\n7\n", "Acc\xE8s au fichier refus\xE9.", true},
        failure_row{"ZoneFileAsItsOwnConvertedFile", [](const temp_directory&) {},
                    "\nD:\\qz\\z\n7\n", "Erreur E/S 32.", false},
        failure_row{"HardLinkToTheZoneFile",
                    [](const temp_directory& d) {
                      // The two names differ but lead to the same file, so comparing names would
                      // not notice it.
                      ASSERT_EQ(link((d / "D:\\qz\\z007").c_str(), (d / "qzc007").c_str()), 0);
                    },
                    "\n\n7\n", "Erreur E/S 32.", false},
        failure_row{"SymbolicLinkToTheZoneFile",
                    [](const temp_directory& d) {
                      // The target is relative and is resolved from the directory holding the
                      // link, where the zone file lies.
                      ASSERT_EQ(symlink("D:\\qz\\z007", (d / "qzc007").c_str()), 0);
                    },
                    "\n\n7\n", "Erreur E/S 32.", false},
        failure_row{"ConvertedFileNameTooLong", [](const temp_directory&) {},
                    "\nqzc"
                    "0123456789012345678901234567890123456789012345678901234567890123456789"
                    "0123456789012345678901234567890123456789012345678901234567890123456789"
                    "0123456789012345678901234567890123456789012345678901234567890123456789"
                    "0123456789012345678901234567890123456789012345678901234567890123456789\n7\n",
                    "Nom de fichier incorrect.", false}),
    [](const testing::TestParamInfo<failure_row>& info) { return info.param.name; });

TEST(Run, UnreadableZoneFileLeavesConvertedFileUntouched) {
  temp_directory dir;
  write_file(dir / "D:\\qz\\z007", worked_example_zone(1));
  chmod((dir / "D:\\qz\\z007").c_str(), 0);
  write_file(dir / "qzc007", "earlier conversion");
  run_options options;
  options.input_bytes = "\n\n7\n";
  options.unprivileged = true;
  // Where mode 0 does not keep an ordinary user from reading, the situation cannot be set up and
  // the test is skipped. Root is let through because the program is run unprivileged.
  if (!running_as_root() && access((dir / "D:\\qz\\z007").c_str(), R_OK) == 0) GTEST_SKIP();
  EXPECT_EQ(run_program_in(dir, options).exit_status, 1);
  // The zone file has to be opened before the converted file is emptied, or a failed run would
  // destroy the earlier result.
  EXPECT_EQ(read_file(dir / "qzc007"), "earlier conversion");
}

TEST(Run, ConvertedFileLockedByAnotherProgramIsInUse) {
  temp_directory dir;
  write_file(dir / "D:\\qz\\z007", worked_example_zone(1));
  write_file(dir / "qzc007", "being written by another run");
  // Opened for writing because a write lock through fcntl demands it. The descriptor must stay
  // open until the program has ended, since closing it gives up the lock.
  int holder = open((dir / "qzc007").c_str(), O_WRONLY);
  // The kind of lock the program takes itself.
#ifdef ZONECONV_LOCK_WITH_FLOCK
  EXPECT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
#else
  // The zeroed fields are needed: start 0 with length 0 covers the whole file however long it
  // grows, and an open file description lock requires the process id to be 0.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  EXPECT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
#endif
  run_result run = run_with_input(dir, "\n\n7\n");
  close(holder);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(report_message(run.output), "Erreur E/S 32.");
  // The lock has to be tried before the file is emptied, otherwise the other program's contents
  // would be lost although the run is refused.
  EXPECT_EQ(read_file(dir / "qzc007"), "being written by another run");
}

TEST(Run, LongZoneFileNameIsNotFound) {
  temp_directory dir;
  std::string pathz(300, 'p');
  run_result run = run_with_input(dir, pathz + "\n\n7\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.output.find("zn = File " + pathz + "z007 not found!\r\n"), std::string::npos);
}

// The dialogue's names are of 259 characters at most, even where the
// system takes longer ones: a longer zone file is not there, a longer
// converted file is refused as a name the file system refuses.
TEST(Run, NamesOver259CharactersAreRefusedWhereTheSystemTakesThem) {
  enum class outcome { converted, not_found, refused };
  struct length_case {
    std::size_t zone_file;       // the zone file's name, which is there
    std::size_t converted_file;  // the converted file's, in a directory that is there
    outcome expected;
  };
  const length_case cases[] = {
      {259, 259, outcome::converted},
      {260, 259, outcome::not_found},
      {259, 260, outcome::refused},
  };
  for (const length_case& c : cases) {
    temp_directory dir;
    // Short components, which any file system takes, to length bytes.
    auto directory_of = [&dir](std::string path, std::size_t length) {
      // Fills up with components of at most 49 letters. A room of 50 to 98 is halved so that the
      // last component is never empty. From "in/" to 255 bytes the room is 251, 201, 151, 101, 51
      // and 25, giving four components of 49 and two of 25, each with its '/'.
      while (path.size() < length) {
        std::size_t room = length - path.size() - 1;  // before the closing '/'
        path += std::string(room > 98 ? 49 : room > 49 ? room / 2 : room, 'd') + "/";
      }
      std::filesystem::create_directories(dir / path);
      return path;
    };
    // The 4 is "z007"; on the next line it is 'q' and "007". For 259 both directories are 255
    // bytes long, and fnbase is 256 with its 'q'.
    std::string pathz = directory_of("in/", c.zone_file - 4);
    std::string fnbase = directory_of("out/", c.converted_file - 4) + "q";
    ASSERT_EQ(pathz.size() + 4, c.zone_file);
    ASSERT_EQ(fnbase.size() + 3, c.converted_file);
    // The '/' binds before the '+', so the file name is added to the finished path. That full path
    // is longer than 259; the limit concerns the name as the dialogue builds it, relative to dir.
    write_file(dir / pathz + "z007", worked_example_zone(2));
    std::string replies = pathz;
    replies += "\n" + fnbase + "\n7\n";
    run_result run = run_with_input(dir, replies);
    std::string what = std::to_string(c.zone_file) + " and " + std::to_string(c.converted_file);
    switch (c.expected) {
      case outcome::converted:
        EXPECT_EQ(run.exit_status, 0) << what;
        EXPECT_EQ(read_file(dir / fnbase + "007"), worked_example_lines(2)) << what;
        break;
      case outcome::not_found:
        EXPECT_EQ(run.exit_status, 0) << what;
        EXPECT_NE(run.output.find("zn = File " + pathz + "z007 not found!\r\n"), std::string::npos)
            << what;
        break;
      case outcome::refused:
        EXPECT_EQ(run.exit_status, 1) << what;
        EXPECT_EQ(report_message(run.output), "Nom de fichier incorrect.") << what;
        break;
    }
  }
}

TEST(Run, FileSizeLimitLeavesWholeBlocksOfCorrectLines) {
  temp_directory dir;
  write_file(dir / "D:\\qz\\z007", worked_example_zone(20));
  run_options options;
  options.input_bytes = "\n\n7\n";
  // Ten blocks of 128 bytes, less than the 20 lines need, so the writing fails partway.
  options.file_size_limit = 10 * 128;
  run_result run = run_program_in(dir, options);
  // Going over a file size limit raises SIGXFSZ, which by default kills the process; the program
  // must survive it and report error 112 instead.
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(report_message(run.output), "Erreur E/S 112.");
  EXPECT_EQ(run.output.find("Number of stars"), std::string::npos);
  EXPECT_EQ(read_file(dir / "qzc007"), worked_example_lines(20).substr(0, 1280));
}

TEST(Run, ClosedStandardInputIs104AfterTheWaitingPrompt) {
  temp_directory dir;
  run_options options;
  options.input = run_options::input_kind::closed;
  run_result run = run_program_in(dir, options);
  EXPECT_EQ(run.exit_status, 1);
  // The prompt has no line end, so it must have been sent out before the failing read, with the
  // report following directly.
  EXPECT_EQ(before_report(run.output), "pathz  = D:\\qz\\   ");
  EXPECT_EQ(report_message(run.output), "Erreur E/S 104.");
}

TEST(Run, UnusableStandardOutputEndsWithStatus1NotASignal) {
  for (auto output : {run_options::output_kind::closed, run_options::output_kind::dev_full,
                      run_options::output_kind::pipe_without_reader}) {
    temp_directory dir;
    write_file(dir / "D:\\qz\\z007", worked_example_zone(1));
    run_options options;
    options.output = output;
    options.input_bytes = "\n\n7\n7\n7\n7\n0\n";  // more than one block of dialogue
    run_result run = run_program_in(dir, options);
    // Writing to a pipe without a reader raises SIGPIPE, which would end the program by a signal
    // unless it is held off. The report has nowhere to go, so only the status is checked.
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.exit_status, 1);
    // A short dialogue that fails only at the final write is not a success either.
    options.input_bytes = "\n\n0\n";
    run = run_program_in(dir, options);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.exit_status, 1);
  }
}

TEST(Run, EnormousReplyUnderAnAddressSpaceLimitIsOutOfMemory) {
#ifdef ZONECONV_SANITIZED
  // AddressSanitizer reserves terabytes of shadow memory at start-up, so the
  // program cannot start at all under an address space limit.
  GTEST_SKIP() << "an address space limit and AddressSanitizer exclude each other";
#endif
  temp_directory dir;
  run_options options;
  options.input = run_options::input_kind::file;
  // One reply of 96 MiB without a line end, under a limit of 64 MiB for the whole address space,
  // so it can never be held in full.
  options.input_bytes = std::string(96 << 20, 'a');
  options.address_space_limit = 64 << 20;
  run_result run = run_program_in(dir, options);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(report_class(run.output), "EOutOfMemory");
  EXPECT_EQ(report_message(run.output), "M\xE9moire insuffisante.");
  EXPECT_EQ(before_report(run.output), "pathz  = D:\\qz\\   ");
}

}  // namespace

namespace {

// After a setting prompt the echoed line feed shows as "\r\n" and the program's own "\r\n" as
// "\r\r\n", hence "\r\n\r\r\n". After "zn = " the program adds no line end, so only the echo
// stands between the 7 and "Convert". The step with the empty reply types nothing; it holds back
// the 0 until the star count has been shown.
TEST(Terminal, PromptsShowBeforeEachReplyAndTheTerminalEchoesIt) {
  temp_directory dir;
  write_file(dir / "D:\\qz\\z007", worked_example_zone(2));
  // Each step waits for its prompt before anything is typed, so a prompt
  // left in the buffer would stall the session.
  run_result run = run_on_terminal(dir, {{"pathz  = D:\\qz\\   ", "\n"},
                                         {"fnbase = qzc   ", "\n"},
                                         {"zn = ", "7\n"},
                                         {"Number of stars : 2", ""},
                                         {"zn = ", "0\n"}});
  EXPECT_EQ(run.exit_status, 0);
  // The terminal turns each line feed into a carriage return and a line feed.
  EXPECT_EQ(run.output,
            "pathz  = D:\\qz\\   \r\n\r\r\nfnbase = qzc   \r\n\r\r\nexit with zn less equal 0\r\r\n"
            "zn = 7\r\nConvert D:\\qz\\z007\r\r\nNumber of stars : 2\r\r\nzn = 0\r\n");
  EXPECT_EQ(read_file(dir / "qzc007"), worked_example_lines(2));
}

}  // namespace

namespace {

TEST(Run, CharacterDeviceOrPipeAsConvertedFileIsWrittenAsItIs) {
  temp_directory dir;
  write_file(dir / "D:\\qz\\z007", worked_example_zone(3));
  // The converted file's name now leads to a character device, which cannot be emptied or hold
  // lines like a regular file; the conversion must still count its stars and end normally.
  ASSERT_EQ(symlink("/dev/null", (dir / "qzc007").c_str()), 0);
  run_result run = run_with_input(dir, "\n\n7\n");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_NE(run.output.find("Number of stars : 3\r\n"), std::string::npos);

  temp_directory piped;
  write_file(piped / "D:\\qz\\z007", worked_example_zone(3));
  ASSERT_EQ(mkfifo((piped / "qzc007").c_str(), 0666), 0);
  // The reading end is open before the program starts, so the program
  // finds a reader, and the test cannot hang if it never opens the pipe.
  // Three lines fit in the pipe's buffer.
  int reader = open((piped / "qzc007").c_str(), O_RDONLY | O_NONBLOCK);
  // cppcheck-suppress resourceLeak ; only a failed open returns here
  ASSERT_GE(reader, 0);
  run = run_with_input(piped, "\n\n7\n");
  std::string received(4096, '\0');
  // The program has ended by now, but its lines stay in the pipe while the reader is open. If
  // nothing was written, read gives 0 at once instead of waiting, as no writer is left.
  ssize_t count = read(reader, received.data(), received.size());
  close(reader);
  // A failed read gives -1, which is taken as no bytes, so the comparison below fails instead of
  // resize getting a huge length.
  received.resize(count > 0 ? count : 0);
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(received, worked_example_lines(3));
}

}  // namespace
