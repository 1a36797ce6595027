// End-to-end scenarios of the batch conversion: the built program given
// zones on its command line, in a directory of its own.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/worked_example.h"
#include "program_runner.h"
#include "synthetic_records.h"

namespace {

run_result run_batch(const temp_directory& dir, const std::vector<std::string>& arguments,
                     bool unprivileged = false, long file_size_limit = -1) {
  run_options options;
  options.arguments = arguments;
  options.unprivileged = unprivileged;
  options.file_size_limit = file_size_limit;
  return run_program_in(dir, options);
}

// count records of one kind, as zone file bytes.
template <typename Make>
std::string zone_of(int count, Make make) {
  std::string bytes(static_cast<std::size_t>(count) * star_record_size, '\0');
  random_source random{static_cast<uint64_t>(count)};
  for (int number = 0; number < count; ++number) {
    make(random, number,
         reinterpret_cast<unsigned char*>(bytes.data()) + number * star_record_size);
  }
  return bytes;
}

// The files of a directory whose names show a conversion left unfinished.
std::vector<std::string> unfinished_files(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    if (name.find(".zoneconv-") != std::string::npos) names.push_back(name);
  }
  return names;
}

void make_directories(const temp_directory& dir) {
  std::filesystem::create_directory(dir / "in");
  std::filesystem::create_directory(dir / "out");
  chmod((dir / "out").c_str(), 0777);
}

TEST(Batch, ConvertsEveryZoneAsTheDialogueDoes) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", zone_of(3000, make_record) + "a part record");
  write_file(dir / "in/z002", zone_of(3000, [](random_source& random, int, unsigned char* record) {
               make_full_range_record(random, record);
             }));
  write_file(dir / "in/z003", zone_of(1500, make_edge_record));
  write_file(dir / "in/z1000", worked_example_zone(1));
  run_result batch = run_batch(dir, {"-p", "in/", "-f", "out/b", "1-3,1000"});
  EXPECT_EQ(batch.exit_status, 0) << batch.errors;
  EXPECT_EQ(batch.output,
            "in/z001 -> out/b001: 3000 stars\nin/z002 -> out/b002: 3000 stars\n"
            "in/z003 -> out/b003: 1500 stars\nin/z1000 -> out/b1000: 1 stars\n");
  EXPECT_EQ(batch.errors, "");
  run_options dialogue;
  dialogue.input_bytes = "in/\nout/d\n1\n2\n3\n1000\n0\n";
  ASSERT_EQ(run_program_in(dir, dialogue).exit_status, 0);
  for (const char* zone : {"001", "002", "003", "1000"}) {
    EXPECT_EQ(read_file(dir / "out/b" + zone), read_file(dir / "out/d" + zone)) << zone;
  }
  EXPECT_EQ(read_file(dir / "out/b1000"), worked_example_lines(1));
}

TEST(Batch, EveryZoneIsAttemptedAndEachFailureNamesItsFile) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(2));
  write_file(dir / "in/z003", "");
  write_file(dir / "in/z004", worked_example_zone(1));
  chmod((dir / "in/z004").c_str(), 0);
  std::filesystem::create_directory(dir / "in/z005");
  write_file(dir / "in/z006", worked_example_zone(3));
  run_result run = run_batch(dir, {"--pathz=in/", "--fnbase=out/", "-j", "3", "1-6"}, true);
  bool unreadable = run.errors.find("in/z004") != std::string::npos;
  if (!unreadable) GTEST_SKIP() << "this user may read a file of mode 0";
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "in/z001 -> out/001: 2 stars\nin/z006 -> out/006: 3 stars\n");
  EXPECT_EQ(run.errors,
            "zoneconv: in/z002: No such file or directory\n"
            "zoneconv: in/z003: empty zone file (no whole record)\n"
            "zoneconv: in/z004: Permission denied\n"
            "zoneconv: in/z005: Is a directory\n");
  EXPECT_EQ(read_file(dir / "out/001"), worked_example_lines(2));
  EXPECT_EQ(read_file(dir / "out/006"), worked_example_lines(3));
  for (const char* zone : {"002", "003", "004", "005"})
    EXPECT_FALSE(file_exists(dir / "out/" + zone));
  EXPECT_TRUE(unfinished_files(dir / "out").empty());
}

TEST(Batch, FailedZoneLeavesNoPartFileAndTheEarlierConvertedFile) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(20000));  // 2.5 MB of lines
  write_file(dir / "out/001", "an earlier conversion");
  run_result run = run_batch(dir, {"-p", "in/", "-f", "out/", "1"}, false, 1 << 20);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.errors, "zoneconv: out/001: File too large\n");
  EXPECT_EQ(read_file(dir / "out/001"), "an earlier conversion");
  EXPECT_TRUE(unfinished_files(dir / "out").empty());
}

TEST(Batch, InterruptMidZoneLeavesNoPartFileAndTheEarlierConvertedFile) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(1000000));
  write_file(dir / "out/001", "an earlier conversion");
  pid_t child = start_program_in(dir, {"-q", "-p", "in/", "-f", "out/", "1"});
  bool writing = false;
  for (int waited = 0; waited < 5000 && !writing; ++waited) {
    writing = !unfinished_files(dir / "out").empty();
    if (!writing) usleep(1000);
  }
  ASSERT_TRUE(writing) << "the conversion never started";
  kill(child, SIGINT);
  run_result run = finish_program(child);
  EXPECT_EQ(run.signal, SIGINT);
  EXPECT_EQ(read_file(dir / "out/001"), "an earlier conversion");
  EXPECT_TRUE(unfinished_files(dir / "out").empty());
}

TEST(Batch, ConvertedNameOfTheZoneFileItselfIsRefusedAndTheZoneKept) {
  temp_directory dir;
  make_directories(dir);
  const std::string zone = worked_example_zone(2);
  write_file(dir / "in/z001", zone);
  link((dir / "in/z001").c_str(), (dir / "out/linked001").c_str());
  symlink("../in/z001", (dir / "out/symbolic001").c_str());
  for (const char* fnbase : {"in/z", "out/linked", "out/symbolic"}) {
    run_result run = run_batch(dir, {"-p", "in/", "-f", fnbase, "1"});
    EXPECT_EQ(run.exit_status, 1) << fnbase;
    EXPECT_EQ(run.errors, "zoneconv: in/z001: the converted file " + std::string(fnbase) +
                              "001 is the zone file itself\n");
    EXPECT_EQ(read_file(dir / "in/z001"), zone) << fnbase;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "out/symbolic001"));
}

TEST(Batch, StandardOutputKeepsTheListedOrderWhateverTheJobs) {
  temp_directory dir;
  make_directories(dir);
  std::vector<int> listed = {17, 3, 12, 1, 20, 8, 5, 14, 2, 19, 11, 6, 16, 9, 4, 18, 7, 15, 10, 13};
  std::string list;
  std::string expected;
  for (std::size_t place = 0; place < listed.size(); ++place) {
    int zone = listed[place];
    char digits[8];
    (void)std::snprintf(digits, sizeof digits, "%03d", zone);
    // Larger zones first in the list, so that later ones end sooner.
    int stars = static_cast<int>(listed.size() - place) * 500;
    write_file(dir / "in/z" + digits, worked_example_zone(stars));
    list += (list.empty() ? "" : ",") + std::to_string(zone);
    expected += "in/z" + std::string(digits) + " -> out/" + digits + ": " + std::to_string(stars) +
                " stars\n";
  }
  run_result run = run_batch(dir, {"-j", "8", "-p", "in/", "-f", "out/", list});
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.output, expected);
}

TEST(Batch, UsageErrorsAreStatusTwoWithAHint) {
  temp_directory dir;
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"--frobnicate", "1"}, {"1-x"}, {"-j", "0", "1"}, {"-q"}}) {
    run_result run = run_batch(dir, arguments);
    EXPECT_EQ(run.exit_status, 2) << arguments[0];
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("\nTry 'zoneconv --help' for more information.\n"), std::string::npos)
        << run.errors;
  }
}

TEST(Batch, HelpAndVersion) {
  temp_directory dir;
  for (const char* version : {"--version", "-V"}) {
    run_result run = run_batch(dir, {version});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "zoneconv " ZONECONV_VERSION "\n");
  }
  run_result help = run_batch(dir, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.output.rfind("Usage: zoneconv [OPTION]... ZONE...\n", 0), 0u);
  EXPECT_EQ(run_batch(dir, {"-h"}).output, help.output);
}

}  // namespace
