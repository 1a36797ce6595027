// End-to-end scenarios on Windows: zoneconv.exe started with CreateProcess,
// driven through pipes, in a directory of its own.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "catalogue/worked_example.h"
#include "windows_runner.h"

namespace {

const std::string settings_transcript =
    "pathz  = D:\\qz\\   \r\nfnbase = qzc   \r\nexit with zn less equal 0\r\n";

// The report that ends the output: its module, its address and its message.
struct report {
  std::string module;
  std::string address;
  std::string message;
};

report report_in(const std::string& output) {
  static const std::regex pattern(
      "Exception EInOutError dans le module ([^ ]+) dans ([0-9A-F]{8})\\.\r\n([^\r\n]*)\r\n\r\n$");
  std::smatch match;
  // Without a report only module carries a mark; address and message are empty, so a test that
  // expects a message fails.
  if (!std::regex_search(output, match, pattern)) return {"<no report>", "", ""};
  return {match[1], match[2], match[3]};
}

std::string before_report(const std::string& output) {
  return output.substr(0, output.find("Exception "));
}

windows_run_result run_with_input(const temp_directory& dir, const std::string& input) {
  windows_run_options options;
  options.input = input;
  return run_zoneconv_in(dir, options);
}

// The program finished by itself with exactly this exit code.
void expect_exit(const windows_run_result& run, uint32_t code) {
  // A process that had to be ended also has an exit code, 99 from the runner, so finished is
  // checked on its own.
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, code);
}

TEST(WindowsRun, VersionOptionPrintsTheVersion) {
  temp_directory dir;
  windows_run_options options;
  options.arguments = "--version";
  windows_run_result run = run_zoneconv_in(dir, options);
  expect_exit(run, 0);
  // rfind from position 0 can match only at the start, so this asks whether the output begins with
  // these lines and lets more follow.
  EXPECT_EQ(run.output.rfind("zoneconv " ZONECONV_VERSION
                             "\r\nCopyright (c) 2026 the zoneconv authors\r\nMIT License",
                             0),
            0u)
      << run.output;
}

TEST(WindowsRun, ProgramAnswersWithItsFirstPrompt) {
  // A 32-bit program that wine cannot run ends with status 0 and no output.
  temp_directory dir;
  windows_run_result run = run_with_input(dir, "");
  EXPECT_EQ(run.output, settings_transcript + "zn = ");
  expect_exit(run, 0);
}

// The build's test command maps drive D: to a scratch directory holding an
// empty qz folder, so that the default pathz is a real directory. Not run
// elsewhere: D:\qz\ may hold a real catalogue.
TEST(WindowsRun, WorkedRunWithDefaultSettings) {
  if (std::getenv("ZONECONV_SCRATCH_DRIVE_D") == nullptr) {
    GTEST_SKIP() << "drive D: is not a scratch drive";
  }
  temp_directory dir;
  write_file("D:\\qz\\z007", worked_example_zone(1523));
  windows_run_result run = run_with_input(dir, "\r\n\r\n7\r\n8\r\n0\r\n");
  // The zone file is on D:, outside dir, so the destructor of dir does not remove it. It goes as
  // soon as the run is over, whatever the checks below find.
  std::filesystem::remove("D:\\qz\\z007");
  expect_exit(run, 0);
  EXPECT_EQ(run.output, settings_transcript +
                            "zn = Convert D:\\qz\\z007\r\nNumber of stars : 1523\r\n"
                            "zn = File D:\\qz\\z008 not found!\r\nzn = ");
  EXPECT_EQ(read_file(dir / "qzc007"), worked_example_lines(1523));
  EXPECT_FALSE(file_exists(dir / "qzc008"));
}

// The reply with ou, a carriage return and t\c is read as out\c. $3E8 is hexadecimal 1000, and the
// text after the blank is dropped. "partial" adds 7 bytes to two records of 44 and is not counted.
// -5 ends the run.
TEST(WindowsRun, SettingsReplacedByRepliesAndTwoZonesInOneRun) {
  temp_directory dir;
  std::filesystem::create_directory(dir / "zones");
  std::filesystem::create_directory(dir / "out");
  write_file(dir / "zones\\z001", worked_example_zone(3));
  write_file(dir / "zones\\z1000", worked_example_zone(2) + "partial");
  // A carriage return alone inside a reply is dropped.
  windows_run_result run =
      run_with_input(dir, "zones\\\r\nou\rt\\c\r\n1\r\n$3E8 trailing\r\n-5\r\n");
  expect_exit(run, 0);
  EXPECT_EQ(run.output,
            "pathz  = D:\\qz\\   \r\nfnbase = qzc   \r\nexit with zn less equal 0\r\n"
            "zn = Convert zones\\z001\r\nNumber of stars : 3\r\n"
            "zn = Convert zones\\z1000\r\nNumber of stars : 2\r\nzn = ");
  EXPECT_EQ(read_file(dir / "out\\c001"), worked_example_lines(3));
  EXPECT_EQ(read_file(dir / "out\\c1000"), worked_example_lines(2));
}

TEST(WindowsRun, BlankRepliesKeepTheSettingsAndMissingZonesAreNamed) {
  temp_directory dir;
  std::filesystem::create_directory(dir / "z005");  // a directory is no zone file
  // A reply of blanks counts as empty. x10 is read as hexadecimal, 16, so the name ends in 016.
  // The empty line after it is skipped without another prompt, and so are the blanks before the 0
  // that ends the run.
  windows_run_result run = run_with_input(dir, " \t\r\n\r\n5\r\nx10\r\n\r\n  0\r\n");
  expect_exit(run, 0);
  EXPECT_EQ(run.output, settings_transcript +
                            "zn = File D:\\qz\\z005 not found!\r\n"
                            "zn = File D:\\qz\\z016 not found!\r\nzn = ");
}

// The last literal is split because a hex escape takes every hex digit that follows: "\x1a7" would
// be one character. The Ctrl-Z comes after two empty replies, so it is met at the zone prompt.
TEST(WindowsRun, EndOfInputAtEveryPromptIsANormalEnd) {
  // The pipe closes after these bytes (109 at the next read); the last
  // case is a Ctrl-Z before a zone number.
  for (const char* input : {"", "\r\n", "\r\n\r\n",
                            "\r\n\r\n\x1a"
                            "7\r\n"}) {
    temp_directory dir;
    windows_run_result run = run_with_input(dir, input);
    expect_exit(run, 0);
    EXPECT_EQ(run.output, settings_transcript + "zn = ") << input;
  }
}

TEST(WindowsRun, LastLineWithoutLineEndIsConverted) {
  temp_directory dir;
  write_file(dir / "z007", worked_example_zone(1));
  windows_run_result run = run_with_input(dir, ".\\\r\n\r\n7");
  expect_exit(run, 0);
  EXPECT_EQ(run.output,
            "pathz  = D:\\qz\\   \r\nfnbase = qzc   \r\nexit with zn less equal 0\r\n"
            "zn = Convert .\\z007\r\nNumber of stars : 1\r\nzn = ");
  EXPECT_EQ(read_file(dir / "qzc007"), worked_example_lines(1));
}

TEST(WindowsRun, InvalidZoneNumberIsReportedWithModuleAndStableAddress) {
  temp_directory dir;
  windows_run_result first = run_with_input(dir, "\r\n\r\nabc\r\n7\r\n");
  windows_run_result second = run_with_input(dir, "\r\n\r\n12a\r\n");
  expect_exit(first, 1);
  expect_exit(second, 1);
  report shown = report_in(first.output);
  EXPECT_EQ(shown.module, "zoneconv.exe");
  EXPECT_EQ(shown.message, "Saisie num\xE9rique incorrecte.");
  EXPECT_EQ(before_report(first.output), settings_transcript + "zn = ");
  // Two different bad replies must give the same bytes, the address included, so the report
  // neither quotes the reply nor changes from run to run.
  EXPECT_EQ(first.output, second.output);
}

TEST(WindowsRun, EmptyZoneFileEndsTheRunAndLeavesTheConvertedFileEmpty) {
  temp_directory dir;
  // 43 bytes are one short of a record, so there is nothing to convert. The converted file has
  // been emptied by the time the first record is read, so its older contents are lost; the batch
  // keeps them when a zone file is empty.
  write_file(dir / "z001", std::string(43, 'x'));
  write_file(dir / "qzc001", "an older converted file");
  windows_run_result run = run_with_input(dir, ".\\\r\n\r\n1\r\n");
  expect_exit(run, 1);
  EXPECT_EQ(report_in(run.output).message, "Lecture au-del\xE0 de la fin de fichier.");
  EXPECT_EQ(read_file(dir / "qzc001"), "");
}

TEST(WindowsRun, SecondWriterOfTheConvertedFileIsRefusedBySharing) {
  temp_directory dir;
  write_file(dir / "z001", worked_example_zone(2));
  // Sharing reads alone makes Windows refuse a second open for writing with
  // ERROR_SHARING_VIOLATION, which is 32, the number in the report. The handle stays open until
  // the program has ended.
  HANDLE writer = CreateFileA((dir / "qzc001").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  windows_run_result run = run_with_input(dir, ".\\\r\n\r\n1\r\n");
  CloseHandle(writer);
  expect_exit(run, 1);
  EXPECT_EQ(report_in(run.output).message, "Erreur E/S 32.");
  EXPECT_EQ(before_report(run.output),
            "pathz  = D:\\qz\\   \r\nfnbase = qzc   \r\n"
            "exit with zn less equal 0\r\nzn = Convert .\\z001\r\n");
}

TEST(WindowsRun, ZoneFileHeldWithoutSharingIsFoundButNotOpened) {
  temp_directory dir;
  write_file(dir / "z001", worked_example_zone(2));
  write_file(dir / "qzc001", "an older converted file");
  // A share mode of 0 refuses other opens for reading or writing, yet the file still shows in its
  // directory. The program therefore names it in a Convert line rather than as not found, and
  // fails when it opens it.
  HANDLE holder = CreateFileA((dir / "z001").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  windows_run_result run = run_with_input(dir, ".\\\r\n\r\n1\r\n");
  CloseHandle(holder);
  expect_exit(run, 1);
  EXPECT_EQ(report_in(run.output).message, "Erreur E/S 32.");
  EXPECT_EQ(before_report(run.output),
            "pathz  = D:\\qz\\   \r\nfnbase = qzc   \r\n"
            "exit with zn less equal 0\r\nzn = Convert .\\z001\r\n");
  // The zone file is opened before the converted file is touched, so the older conversion
  // survives.
  EXPECT_EQ(read_file(dir / "qzc001"), "an older converted file");
}

TEST(WindowsRun, ConvertedNameOfTheZoneFileItselfIsRefusedAndTheZoneKept) {
  temp_directory dir;
  std::filesystem::create_directory(dir / "zones");
  const std::string zone = worked_example_zone(2);
  write_file(dir / "zones\\z001", zone);
  // The link needs an existing file, so it is made after the zone file. Names compare without case
  // on Windows: ZONES\Z with 001 is zones\z001, and linked001 shares its data. Creating either
  // would empty the zone file, so comparing the names as text would not be enough to protect it.
  ASSERT_TRUE(CreateHardLinkA((dir / "linked001").c_str(), (dir / "zones\\z001").c_str(), nullptr));
  // A case variant of the zone file's name, then a hard link to it.
  for (const char* fnbase : {"ZONES\\Z", "linked"}) {
    windows_run_result run = run_with_input(dir, "zones\\\r\n" + std::string(fnbase) + "\r\n1\r\n");
    expect_exit(run, 1);
    EXPECT_EQ(report_in(run.output).message, "Erreur E/S 32.") << fnbase;
    EXPECT_EQ(read_file(dir / "zones\\z001"), zone) << fnbase;
  }
}

TEST(WindowsRun, BrokenOutputPipeEndsWithStatusOne) {
  temp_directory dir;
  write_file(dir / "z001", worked_example_zone(50));
  windows_run_options options;
  options.input = ".\\\r\n\r\n1\r\n1\r\n1\r\n";
  // The parent has no reading end, so the result's output stays empty and the exit code is all
  // there is to check.
  options.output_reader_gone = true;
  expect_exit(run_zoneconv_in(dir, options), 1);
}

TEST(WindowsRun, MissingStandardHandlesAre104And105) {
  for (auto missing : {windows_run_options::handle::null, windows_run_options::handle::invalid}) {
    temp_directory dir;
    windows_run_options no_input;
    // The pipe still exists, but the child is given no usable input handle. The prompt comes out
    // first, then the first read fails with 104.
    no_input.input_handle = missing;
    windows_run_result run = run_zoneconv_in(dir, no_input);
    expect_exit(run, 1);
    EXPECT_EQ(before_report(run.output), "pathz  = D:\\qz\\   ");
    EXPECT_EQ(report_in(run.output).message, "Erreur E/S 104.");

    windows_run_options no_output;
    no_output.input = "\r\n\r\n0\r\n";
    no_output.output_handle = missing;
    run = run_zoneconv_in(dir, no_output);
    expect_exit(run, 1);
    // Standard error still goes to the pipe, so an empty output shows that no report is written
    // there either; the exit code alone tells of the failure.
    EXPECT_EQ(run.output, "");
  }
}

}  // namespace

namespace {

// The system's own words for an error code, as the batch gives them: in
// English where the system has them, without the closing full stop and
// line end.
std::string system_words(DWORD code) {
  char text[512];
  constexpr DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                text, sizeof text, nullptr);
  // The English text may not be installed; language 0 lets the system choose one.
  if (length == 0) length = FormatMessageA(flags, nullptr, code, 0, text, sizeof text, nullptr);
  std::string words(text, length);
  // For the text "The system cannot find the file specified.\r\n" this keeps everything up to
  // "specified". If nothing but the trimmed characters is there, npos + 1 wraps to 0 and the
  // result is empty.
  return words.substr(0, words.find_last_not_of(". \r\n") + 1);
}

windows_run_result run_batch(const temp_directory& dir, const std::string& arguments) {
  windows_run_options options;
  options.arguments = arguments;
  return run_zoneconv_in(dir, options);
}

TEST(WindowsBatch, ConvertsAsTheDialogueWithEitherSeparator) {
  temp_directory dir;
  std::filesystem::create_directory(dir / "in");
  std::filesystem::create_directory(dir / "out");
  write_file(dir / "in\\z001", worked_example_zone(300));
  write_file(dir / "in\\z002", worked_example_zone(2) + "part");
  // in\z002 is 2*44 + 4 bytes, so 4 are reported as ignored; 300 + 2 gives the total of 302. Names
  // are shown with the separators as given.
  windows_run_result run = run_batch(dir, "-p in\\ -f out/b 1,2");
  expect_exit(run, 0);
  // Standard error and output share the pipe here.
  EXPECT_EQ(run.output,
            "in\\z001 -> out/b001: 300 stars\r\nin\\z002 -> out/b002: 2 stars\r\n"
            "zoneconv: in\\z002: 4 bytes after the last whole record ignored\r\n"
            "zoneconv: all 2 zones converted, 302 stars\r\n");
  EXPECT_EQ(read_file(dir / "out\\b001"), worked_example_lines(300));
  EXPECT_EQ(read_file(dir / "out\\b002"), worked_example_lines(2));
  // The dialogue is given the opposite separators for the same directories, and its files must
  // equal the batch's byte for byte.
  windows_run_result dialogue = run_with_input(dir, "in/\r\nout\\d\r\n1\r\n2\r\n0\r\n");
  expect_exit(dialogue, 0);
  EXPECT_EQ(read_file(dir / "out\\d001"), read_file(dir / "out\\b001"));
  EXPECT_EQ(read_file(dir / "out\\d002"), read_file(dir / "out\\b002"));
}

TEST(WindowsBatch, FailuresNameTheirFilesAndLeaveNoPartFile) {
  temp_directory dir;
  std::filesystem::create_directory(dir / "in");
  std::filesystem::create_directory(dir / "out");
  write_file(dir / "in\\z001", "");
  write_file(dir / "in\\z003", worked_example_zone(4));
  write_file(dir / "out\\001", "an earlier conversion");
  windows_run_result run = run_batch(dir, "-j 2 -p in\\ -f out\\ 1-3");
  expect_exit(run, 1);
  // Standard error and output share the pipe here.
  EXPECT_EQ(run.output,
            "zoneconv: in\\z001: empty zone file (no whole record)\r\n"
            "zoneconv: in\\z002: " +
                system_words(ERROR_FILE_NOT_FOUND) +
                "\r\n"
                "in\\z003 -> out\\003: 4 stars\r\n"
                "zoneconv: 1 of 3 zones converted, 4 stars; not converted: 1,2\r\n");
  EXPECT_EQ(read_file(dir / "out\\001"), "an earlier conversion");
  for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) {
    // A part file's name contains .zoneconv-; none may remain, whether its zone failed or was
    // converted.
    EXPECT_EQ(entry.path().filename().string().find(".zoneconv-"), std::string::npos);
  }
}

TEST(WindowsBatch, CaseVariantOfTheZoneFileIsRefused) {
  temp_directory dir;
  std::filesystem::create_directory(dir / "in");
  write_file(dir / "in\\z001", worked_example_zone(2));
  // IN\Z with 001 differs from in\z001 only in case. With -q the closing summary is absent, but
  // the error line stays.
  windows_run_result run = run_batch(dir, "-q -p in\\ -f IN\\Z 1");
  expect_exit(run, 1);
  EXPECT_EQ(run.output,
            "zoneconv: in\\z001: the converted file IN\\Z001 is the zone file itself\r\n");
  EXPECT_EQ(read_file(dir / "in\\z001"), worked_example_zone(2));
}

// The converted file held open as each kind of conversion holds it while
// it writes: the dialogue without sharing writes, the batch without
// sharing writes but with removal. Each is refused for the other by the
// sharing modes, and the file is left as it was.
TEST(WindowsBatch, ConvertedFileWrittenByAnotherConversionIsLeftToIt) {
  temp_directory dir;
  std::filesystem::create_directory(dir / "in");
  write_file(dir / "in\\z001", worked_example_zone(2));
  write_file(dir / "qzc001", "being written");
  // Both values are written as DWORD so that the list has one element type. The second mode also
  // permits deletion, so there the sharing mode would not by itself keep the file from being
  // removed; the batch must still leave it.
  for (DWORD sharing : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_DELETE}}) {
    HANDLE holder = CreateFileA((dir / "qzc001").c_str(), GENERIC_WRITE, sharing, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    windows_run_result batch = run_batch(dir, "-q -p in\\ 1");
    windows_run_result dialogue = run_with_input(dir, "in\\\r\n\r\n1\r\n");
    CloseHandle(holder);
    expect_exit(batch, 1);
    EXPECT_EQ(batch.output, "zoneconv: qzc001: being written by another conversion\r\n");
    expect_exit(dialogue, 1);
    EXPECT_EQ(report_in(dialogue.output).message, "Erreur E/S 32.");
    EXPECT_EQ(read_file(dir / "qzc001"), "being written");
  }
}

TEST(WindowsBatch, FileLeftBesideTheConvertedFileGoesUnlessStillWritten) {
  temp_directory dir;
  std::filesystem::create_directory(dir / "in");
  write_file(dir / "in\\z001", worked_example_zone(2));
  write_file(dir / "in\\z002", worked_example_zone(3));
  // The names are the converted file's, then .zoneconv- and 16 hexadecimal digits. No handle is
  // open on this first one, so the run removes it.
  write_file(dir / "qzc001.zoneconv-0123456789abcdef", "left by a killed run");
  write_file(dir / "qzc002.zoneconv-00000000000000aa", "still written");
  // FILE_SHARE_DELETE allows removal while the handle is open, so the sharing mode alone does not
  // save this file: the program has to notice that a writer holds it.
  HANDLE writer = CreateFileA((dir / "qzc002.zoneconv-00000000000000aa").c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  windows_run_result run = run_batch(dir, "-p in\\ 1,2");
  CloseHandle(writer);
  expect_exit(run, 0);
  EXPECT_FALSE(file_exists(dir / "qzc001.zoneconv-0123456789abcdef"));
  EXPECT_EQ(read_file(dir / "qzc002.zoneconv-00000000000000aa"), "still written");
  EXPECT_EQ(read_file(dir / "qzc001"), worked_example_lines(2));
  EXPECT_EQ(read_file(dir / "qzc002"), worked_example_lines(3));
}

TEST(WindowsBatch, UsageErrorIsStatusTwo) {
  temp_directory dir;
  windows_run_result run = run_batch(dir, "--frobnicate 1");
  expect_exit(run, 2);
  EXPECT_EQ(run.output,
            "zoneconv: unknown option '--frobnicate'\r\n"
            "Try 'zoneconv --help' for more information.\r\n");
}

TEST(WindowsBatch, PrefixNamingADirectoryNeedsItsSeparator) {
  temp_directory dir;
  std::filesystem::create_directory(dir / "in");
  std::filesystem::create_directory(dir / "out");
  write_file(dir / "in\\z001", worked_example_zone(2));
  // out and the number would give out001 beside the directory, so the batch refuses the prefix
  // before it converts anything.
  windows_run_result refused = run_batch(dir, "-p in\\ -f out 1");
  expect_exit(refused, 2);
  EXPECT_EQ(refused.output,
            "zoneconv: --fnbase out is a directory; did you mean out/?\r\n"
            "Try 'zoneconv --help' for more information.\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out001"));
  for (const char* separator : {"\\", "/"}) {
    windows_run_result run =
        run_batch(dir, std::string("-p in") + separator + " -f out" + separator + " 1");
    expect_exit(run, 0);
    EXPECT_EQ(read_file(dir / "out\\001"), worked_example_lines(2)) << separator;
  }
}

TEST(WindowsBatch, MissingDirectoryOfTheConvertedFilesIsOneLine) {
  temp_directory dir;
  std::filesystem::create_directory(dir / "in");
  write_file(dir / "in\\z001", worked_example_zone(2));
  write_file(dir / "in\\z002", worked_example_zone(2));
  // The system's own reason: the directory missing, or one on its path.
  for (auto [fnbase, code] : {std::pair{"missing\\", DWORD{ERROR_FILE_NOT_FOUND}},
                              std::pair{"missing/deeper\\", DWORD{ERROR_PATH_NOT_FOUND}}}) {
    // Two zones are asked for, but the cause they share is reported in one line, with status 1
    // rather than the 2 of a usage error.
    windows_run_result run = run_batch(dir, std::string("-p in\\ -f ") + fnbase + " 1,2");
    expect_exit(run, 1);
    EXPECT_EQ(run.output, "zoneconv: " + std::string(fnbase) + ": " + system_words(code) +
                              " (the directory of the converted files); no zone converted\r\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
