// End-to-end scenarios of the batch conversion: the built program given
// zones on its command line, in a directory of its own.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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
  EXPECT_EQ(run.errors, "zoneconv: out/001: No space left on device\n");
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
  ASSERT_EQ(link((dir / "in/z001").c_str(), (dir / "out/linked001").c_str()), 0);
  ASSERT_EQ(symlink("../in/z001", (dir / "out/symbolic001").c_str()), 0);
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

TEST(Batch, UsageErrorsAreStatusTwoInTheProgramsOwnWords) {
  temp_directory dir;
  struct form {
    std::vector<std::string> arguments;
    std::string error;
  };
  const form forms[] = {
      {{"--frobnicate", "1"}, "unknown option '--frobnicate'"},
      {{"1-x"}, "not a list of zones: '1-x'"},
      {{"-j", "many", "1"}, "option '--jobs' needs a number, not 'many'"},
      {{"1", "--jobs"}, "option '--jobs' needs a number"},
      {{"-q"}, "no zone to convert"},
  };
  for (const form& f : forms) {
    run_result run = run_batch(dir, f.arguments);
    EXPECT_EQ(run.exit_status, 2) << f.error;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors,
              "zoneconv: " + f.error + "\nTry 'zoneconv --help' for more information.\n");
  }
}

TEST(Batch, RepeatedAndShortenedOptionsConvert) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(2));
  write_file(dir / "in/z002", worked_example_zone(3));
  run_result run = run_batch(dir, {"--pa=elsewhere/", "--pa", "in/", "-f", "x/", "--fn=out/", "-j",
                                   "1", "-j0", "--q", "2,1"});
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.output, "in/z002 -> out/002: 3 stars\nin/z001 -> out/001: 2 stars\n");
  EXPECT_EQ(read_file(dir / "out/001"), worked_example_lines(2));
}

TEST(Batch, PrefixNamingADirectoryIsAUsageErrorThatSuggestsTheFix) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(2));
  write_file(dir / "inz001", worked_example_zone(2));
  for (const auto& [arguments, error] :
       {std::pair<std::vector<std::string>, std::string>{
            {"-p", "in/", "-f", "out", "1"}, "--fnbase out is a directory; did you mean out/?"},
        {{"--pathz", "in", "1"}, "--pathz in is a directory; did you mean in/?"}}) {
    run_result run = run_batch(dir, arguments);
    EXPECT_EQ(run.exit_status, 2) << error;
    EXPECT_EQ(run.errors, "zoneconv: " + error + "\nTry 'zoneconv --help' for more information.\n");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
  EXPECT_FALSE(file_exists(dir / "out001"));
  EXPECT_FALSE(file_exists(dir / "qzc001"));
}

// The threads of a running process, as /proc shows them.
int threads_of(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

// A writer of the FIFO when a reader holds it open, else -1.
int writer_if_read(const std::string& fifo) { return open(fifo.c_str(), O_WRONLY | O_NONBLOCK); }

// Waits until a reader holds the FIFO open; its writer, or -1 after a few
// seconds.
int writer_when_read(const std::string& fifo) {
  for (int waited = 0; waited < 5000; ++waited) {
    int writer = writer_if_read(fifo);
    if (writer >= 0) return writer;
    usleep(1000);
  }
  return -1;
}

// Each converter blocks in opening its zone, a FIFO, until the test opens
// it too: so the zones opened and the threads running show how many
// converters the default --jobs started under a narrowed affinity mask.
TEST(Batch, DefaultJobsAreTheProcessorsOfTheAffinityMask) {
  cpu_set_t own;
  ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &own)) allowed.push_back(cpu);
  }
  if (allowed.size() < 3) GTEST_SKIP() << "fewer than three processors to narrow the mask to";
  for (std::size_t processors : {1, 2}) {
    temp_directory dir;
    make_directories(dir);
    const int zones = 4;
    for (int zone = 1; zone <= zones; ++zone) {
      ASSERT_EQ(mkfifo((dir / "in/z00" + std::to_string(zone)).c_str(), 0666), 0);
    }
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    for (std::size_t i = 0; i < processors; ++i) CPU_SET(allowed[i], &narrowed);
    ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
    pid_t child = start_program_in(dir, {"-p", "in/", "-f", "out/", "1-4"});
    EXPECT_EQ(sched_setaffinity(0, sizeof own, &own), 0);

    std::vector<int> writers;
    for (std::size_t zone = 1; zone <= processors; ++zone) {
      writers.push_back(writer_when_read(dir / "in/z00" + std::to_string(zone)));
      EXPECT_GE(writers.back(), 0) << processors << ": zone " << zone << " never opened";
    }
    // One job runs on the program's own thread; more, each on one of its own.
    usleep(200000);
    EXPECT_EQ(threads_of(child), processors == 1 ? 1 : 1 + static_cast<int>(processors));
    int next = writer_if_read(dir / "in/z00" + std::to_string(processors + 1));
    EXPECT_LT(next, 0) << processors << ": a zone too many opened at once";
    if (next >= 0) writers.push_back(next);

    // Each zone one record, as the converters come to it; a converter that
    // never comes is stopped, so that no program is left waiting.
    const std::string zone = worked_example_zone(1);
    writers.resize(zones, -1);
    for (int released = 1; released <= zones; ++released) {
      int& writer = writers[static_cast<std::size_t>(released - 1)];
      if (writer < 0) writer = writer_when_read(dir / "in/z00" + std::to_string(released));
      if (writer < 0) {
        ADD_FAILURE() << processors << ": zone " << released << " never opened";
        kill(child, SIGKILL);
        break;
      }
      EXPECT_EQ(write(writer, zone.data(), zone.size()), static_cast<ssize_t>(zone.size()));
      close(writer);
      writer = -1;
    }
    for (int writer : writers) {
      if (writer >= 0) close(writer);
    }
    run_result run = finish_program(child);
    EXPECT_EQ(run.exit_status, 0) << processors;
    EXPECT_EQ(read_file(dir / "out/004"), worked_example_lines(1)) << processors;
  }
}

TEST(Batch, HelpAndVersion) {
  temp_directory dir;
  for (const char* version : {"--version", "-V", "--vers"}) {
    run_result run = run_batch(dir, {version});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output.rfind("zoneconv " ZONECONV_VERSION
                               "\nCopyright (c) 2026 the zoneconv authors\nMIT License",
                               0),
              0u)
        << run.output;
  }
  run_result help = run_batch(dir, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.output.rfind("Usage: zoneconv [OPTION]... ZONE...\n", 0), 0u);
  EXPECT_TRUE(help.output.ends_with("\nFull documentation: man zoneconv\n")) << help.output;
  EXPECT_EQ(run_batch(dir, {"-h"}).output, help.output);
}

}  // namespace
