// End-to-end scenarios of the batch conversion: the built program given
// zones on its command line, in a directory of its own.
#include <fcntl.h>
#include <sched.h>
#ifdef ZONECONV_LOCK_WITH_FLOCK
#include <sys/file.h>
#endif
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/worked_example.h"
#include "fits_checksums.h"
#include "platform/non_regular_entries_testing.h"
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

// Zones 1 to last in in/, each a link to one zone of one record.
void link_zones(const temp_directory& dir, int last) {
  write_file(dir / "in/z001", worked_example_zone(1));
  for (int zone = 2; zone <= last; ++zone) {
    char name[16];
    (void)std::snprintf(name, sizeof name, "in/z%03d", zone);
    ASSERT_EQ(link((dir / "in/z001").c_str(), (dir / name).c_str()), 0);
  }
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
            "in/z003 -> out/b003: 1500 stars\nin/z1000 -> out/b1000: 1 star\n");
  // The part record is converted as the dialogue converts it: not at all,
  // but with a word, which changes no status.
  EXPECT_EQ(batch.errors,
            "zoneconv: in/z001: 13 bytes after the last whole record ignored\n"
            "zoneconv: all 4 zones converted, 7501 stars\n");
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
  run_result run =
      run_batch(dir, {"--pathz=in/", "--fnbase=out/", "-j", "3", "--report", "r.tsv", "1-6"}, true);
  bool unreadable = run.errors.find("in/z004") != std::string::npos;
  if (!unreadable) GTEST_SKIP() << "this user may read a file of mode 0";
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "in/z001 -> out/001: 2 stars\nin/z006 -> out/006: 3 stars\n");
  EXPECT_EQ(run.errors,
            "zoneconv: in/z002: No such file or directory\n"
            "zoneconv: in/z003: empty zone file (no whole record)\n"
            "zoneconv: in/z004: Permission denied\n"
            "zoneconv: in/z005: Is a directory\n"
            "zoneconv: 2 of 6 zones converted, 5 stars; not converted: 2-5\n");
  // A directory is no zone file, as the dialogue finds it.
  std::string report = read_file(dir / "r.tsv");
  for (const char* status :
       {"2\tin/z002\tout/002\t\tmissing\t", "3\tin/z003\tout/003\t\tfailed\t",
        "4\tin/z004\tout/004\t\tfailed\t", "5\tin/z005\tout/005\t\tmissing\t"}) {
    EXPECT_NE(report.find(status), std::string::npos) << status << " in\n" << report;
  }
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
  EXPECT_EQ(run.errors,
            "zoneconv: out/001: File too large\n"
            "zoneconv: 0 of 1 zone converted, 0 stars; not converted: 1\n");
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
    run_result run = run_batch(dir, {"-q", "-p", "in/", "-f", fnbase, "1"});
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

// A pipe as a zone file keeps a conversion inside its zone, its converted
// file open, until the test has written the zone and closed the pipe.
class zone_on_a_pipe {
 public:
  explicit zone_on_a_pipe(const std::string& path) : path_(path) {
    if (mkfifo(path.c_str(), 0666) != 0) ADD_FAILURE() << "mkfifo " << path;
  }
  ~zone_on_a_pipe() {
    if (writer_ >= 0) close(writer_);
  }
  zone_on_a_pipe(const zone_on_a_pipe&) = delete;
  zone_on_a_pipe& operator=(const zone_on_a_pipe&) = delete;

  // Waits (five seconds at most) for the conversion to open the zone.
  bool opened() {
    for (int waited = 0; waited < 5000 && writer_ < 0; ++waited) {
      writer_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK);  // no reader yet: ENXIO
      if (writer_ < 0) usleep(1000);
    }
    return writer_ >= 0;
  }

  void write_part(const std::string& bytes) const {
    EXPECT_EQ(write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  void end_with(const std::string& bytes) {
    EXPECT_EQ(write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(writer_);
    writer_ = -1;
  }

 private:
  std::string path_;
  int writer_ = -1;
};

// Takes the whole-file lock the program takes, of the kind this build's
// program takes.
bool lock_whole_file(int file) {
#ifdef ZONECONV_LOCK_WITH_FLOCK
  return flock(file, LOCK_EX | LOCK_NB) == 0;
#else
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(file, F_OFD_SETLK, &lock) == 0;
#endif
}

// Whether a program holds the file's whole-file lock, as the dialogue
// holds its converted file.
bool locked_by_another(const std::string& path) {
  // Open for writing: a write lock on a read-only open fails whoever holds it.
  int file = open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (file < 0) return false;
  bool locked = !lock_whole_file(file);
  close(file);
  return locked;
}

template <typename Condition>
bool comes_true(Condition condition) {
  for (int waited = 0; waited < 5000; ++waited) {
    if (condition()) return true;
    usleep(1000);
  }
  return false;
}

enum class conversion { dialogue, batch };

// Zone 1 from the zone prefix into the converted-file prefix, by the
// dialogue or the batch.
run_options converting_zone_1(conversion kind, const std::string& pathz,
                              const std::string& fnbase) {
  run_options options;
  if (kind == conversion::dialogue) {
    options.input_bytes = pathz + "\n" + fnbase + "\n1\n0\n";
  } else {
    options.arguments = {"-q", "-p", pathz, "-f", fnbase, "1"};
  }
  return options;
}

struct contention_case {
  const char* name;
  conversion holder;     // writing the converted file, kept inside its zone
  conversion contender;  // converting into the same name meanwhile
};

TEST(Batch, OfTwoConversionsIntoOneConvertedFileOneSucceedsAndTheOtherSaysSo) {
  for (contention_case c :
       {contention_case{"dialogue, then batch", conversion::dialogue, conversion::batch},
        contention_case{"batch, then dialogue", conversion::batch, conversion::dialogue},
        contention_case{"batch, then batch", conversion::batch, conversion::batch}}) {
    temp_directory held;   // the holder's zone on a pipe, and the converted file
    temp_directory other;  // the contender's zone, a plain file
    make_directories(held);
    std::filesystem::create_directory(other / "in");
    write_file(other / "in/z001", worked_example_zone(3));
    zone_on_a_pipe zone(held / "in/z001");
    run_result holder;
    std::thread holding([&] {
      holder = run_program_in(held, converting_zone_1(c.holder, held / "in/", held / "out/"));
    });
    ASSERT_TRUE(zone.opened()) << c.name;
    // The dialogue has locked the converted file; the batch holds its name
    // and writes beside it.
    EXPECT_TRUE(comes_true([&] {
      return c.holder == conversion::dialogue ? locked_by_another(held / "out/001")
                                              : !unfinished_files(held / "out").empty();
    })) << c.name;

    run_result contender =
        run_program_in(other, converting_zone_1(c.contender, other / "in/", held / "out/"));
    EXPECT_EQ(contender.exit_status, 1) << c.name;
    if (c.contender == conversion::batch) {
      EXPECT_EQ(contender.errors,
                "zoneconv: " + held / "out/001" + ": being written by another conversion\n")
          << c.name;
    } else {
      const std::string report_end = "\r\nErreur E/S 32.\r\n\r\n";
      EXPECT_TRUE(contender.output.ends_with(report_end)) << c.name << ": " << contender.output;
    }
    zone.end_with(worked_example_zone(1));
    holding.join();
    EXPECT_EQ(holder.exit_status, 0) << c.name << ": " << holder.output << holder.errors;
    EXPECT_EQ(read_file(held / "out/001"), worked_example_lines(1)) << c.name;
    EXPECT_TRUE(unfinished_files(held / "out").empty()) << c.name;
  }
}

TEST(Batch, ZoneWhoseConvertedFileIsAnotherListedZoneFileIsRefusedBeforeAnythingIsWritten) {
  temp_directory dir;
  make_directories(dir);
  std::filesystem::create_directory(dir / "a");
  write_file(dir / "a/z007", worked_example_zone(2));
  write_file(dir / "a/z1007", worked_example_zone(5));
  ASSERT_EQ(symlink("../a/z1007", (dir / "out/linked007").c_str()), 0);
  for (const char* fnbase : {"a/z1", "out/linked"}) {
    run_result run = run_batch(dir, {"-j", "2", "-p", "a/", "-f", fnbase, "7,1007"});
    EXPECT_EQ(run.exit_status, 1) << fnbase;
    EXPECT_EQ(run.errors, "zoneconv: a/z007: the converted file " + std::string(fnbase) +
                              "007 is the listed zone file a/z1007\n"
                              "zoneconv: 1 of 2 zones converted, 5 stars; not converted: 7\n");
    EXPECT_EQ(run.output, "a/z1007 -> " + std::string(fnbase) + "1007: 5 stars\n");
    EXPECT_EQ(read_file(dir / "a/z1007"), worked_example_zone(5)) << fnbase;
    EXPECT_EQ(read_file(dir / std::string(fnbase) + "1007"), worked_example_lines(5)) << fnbase;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "out/linked007"));
}

// The zone file a zone before would make is refused as well, under any
// spelling of its directory: converting it would read another zone's text.
TEST(Batch, ZoneWhoseConvertedFileWouldBeAListedZoneFileNotYetThereIsRefused) {
  temp_directory dir;
  make_directories(dir);
  std::filesystem::create_directory(dir / "a");
  write_file(dir / "a/z007", worked_example_zone(2));
  ASSERT_EQ(symlink("a", (dir / "linked").c_str()), 0);
  for (const char* fnbase : {"a/z1", "./a//z1", "linked/z1", "a/../a/z1"}) {
    for (const char* jobs : {"1", "2"}) {
      run_result run = run_batch(dir, {"-j", jobs, "-p", "a/", "-f", fnbase, "7,1007"});
      std::string what = std::string(fnbase) + " at -j " + jobs;
      EXPECT_EQ(run.exit_status, 1) << what;
      EXPECT_EQ(run.errors,
                "zoneconv: a/z007: the converted file " + std::string(fnbase) +
                    "007 is the listed zone file a/z1007\n"
                    "zoneconv: a/z1007: No such file or directory\n"
                    "zoneconv: 0 of 2 zones converted, 0 stars; not converted: 7,1007\n")
          << what;
      EXPECT_EQ(run.output, "") << what;
      EXPECT_FALSE(file_exists(dir / "a/z1007")) << what;
    }
  }
}

// Standard output that is a listed zone file (appended to, under any of
// its names) would feed that zone its own lines: the run stops before any
// zone file is read and before the report is made. The file size limit
// bounds a run that would read its own lines back.
TEST(Batch, StandardOutputThatIsAListedZoneFileStopsTheRunBeforeAnyRead) {
  struct output_case {
    const char* name;
    std::vector<std::string> arguments;
    const char* output;  // the file standard output appends to
  };
  const output_case cases[] = {
      {"-c into its own zone file", {"-c", "--report", "r.tsv", "1"}, "in/z001"},
      {"lines into another zone's file", {"--report", "r.tsv", "-f", "out/", "1,2"}, "in/z002"},
      {"a dry run's lines", {"--dry-run", "-f", "out/", "1,2"}, "in/z002"},
      {"a zone file named as such", {"-f", "out/", "1", "other/z005"}, "other/z005"},
  };
  for (const output_case& c : cases) {
    temp_directory dir;
    make_directories(dir);
    std::filesystem::create_directory(dir / "other");
    write_file(dir / "in/z001", worked_example_zone(2));
    write_file(dir / "in/z002", worked_example_zone(3));
    write_file(dir / "other/z005", worked_example_zone(5));
    ASSERT_EQ(symlink(c.output, (dir / ".stdout").c_str()), 0);
    run_options options;
    options.arguments = c.arguments;
    options.arguments.insert(options.arguments.begin(), {"-p", "in/"});
    options.output = run_options::output_kind::appended;
    options.file_size_limit = 1 << 20;
    run_result run = run_program_in(dir, options);
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_EQ(run.errors,
              "zoneconv: standard output is the listed zone file " + std::string(c.output) + "\n")
        << c.name;
    EXPECT_EQ(read_file(dir / "in/z001"), worked_example_zone(2)) << c.name;
    EXPECT_EQ(read_file(dir / "in/z002"), worked_example_zone(3)) << c.name;
    EXPECT_EQ(read_file(dir / "other/z005"), worked_example_zone(5)) << c.name;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out")) << c.name;
    EXPECT_FALSE(file_exists(dir / "r.tsv")) << c.name;
  }
}

// A zone file that is a character or block device is never read (/dev/zero
// would be converted until the disk is full): the zone fails, the others
// are converted. /dev/null as standard output too is no listed zone file
// to refuse the run for. The file size limit bounds a run that reads one.
TEST(Batch, ZoneFileThatIsADeviceFailsAsNotARegularFile) {
  struct device_case {
    const char* name;
    std::function<bool(const temp_directory&)> make_zone_1;  // false: not here
    bool to_standard_output;
    run_options::output_kind output;
  };
  auto link_to = [](const char* device) {
    return [device](const temp_directory& dir) {
      return symlink(device, (dir / "in/z001").c_str()) == 0;
    };
  };
  const device_case cases[] = {
      {"/dev/zero", link_to("/dev/zero"), false, run_options::output_kind::pipe},
      {"/dev/zero, -c", link_to("/dev/zero"), true, run_options::output_kind::file},
      {"/dev/null, standard output too", link_to("/dev/null"), false,
       run_options::output_kind::appended},
      {"a block device",
       [](const temp_directory& dir) {
         return mknod((dir / "in/z001").c_str(), S_IFBLK | 0644, makedev(7, 0)) == 0;
       },
       false, run_options::output_kind::pipe},
  };
  for (const device_case& c : cases) {
    temp_directory dir;
    make_directories(dir);
    if (!c.make_zone_1(dir)) {
      std::cout << "[ SKIPPED  ] " << c.name << ": no such node may be made here\n";
      continue;
    }
    write_file(dir / "in/z002", worked_example_zone(3));
    if (c.output == run_options::output_kind::appended) {
      ASSERT_EQ(symlink("/dev/null", (dir / ".stdout").c_str()), 0);
    }
    run_options options;
    options.arguments = {"-q", "-j", "1", "--report", "r.tsv", "-p", "in/", "-f", "out/", "1,2"};
    if (c.to_standard_output) options.arguments.insert(options.arguments.begin(), "-c");
    options.output = c.output;
    options.file_size_limit = 1 << 20;
    run_result run = run_program_in(dir, options);
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_EQ(run.errors, "zoneconv: in/z001: not a regular file\n") << c.name;
    std::string report = "zone\tzone_file\tconverted_file\tstars\tstatus\treason\n1\tin/z001\t";
    report += c.to_standard_output ? "-" : "out/001";
    report += "\t\tfailed\tin/z001: not a regular file\n2\tin/z002\t";
    report += c.to_standard_output ? "-" : "out/002";
    report += "\t3\tconverted\t\n";
    EXPECT_EQ(read_file(dir / "r.tsv"), report) << c.name;
    if (c.to_standard_output) {
      EXPECT_EQ(run.output, worked_example_lines(3)) << c.name;
      EXPECT_TRUE(std::filesystem::is_empty(dir / "out")) << c.name;
    } else {
      EXPECT_EQ(read_file(dir / "out/002"), worked_example_lines(3)) << c.name;
      EXPECT_FALSE(file_exists(dir / "out/001")) << c.name;
      EXPECT_TRUE(unfinished_files(dir / "out").empty()) << c.name;
    }
  }
}

// The files of out/ that are not whole converted files of one record: an
// unfinished one, or an empty one made to hold a name.
std::vector<std::string> files_not_converted(const std::string& out) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    if (read_file(entry.path().string()) != worked_example_lines(1)) {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

// Every signal whose default action ends the program, SIGKILL aside;
// those that are faults or SIGPIPE and SIGXFSZ sent by another process,
// as a user's kill sends them.
const std::vector<int> ending_signals = {
    SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,  SIGUSR2,      SIGALRM, SIGPWR, SIGVTALRM,
    SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO,    SIGSTKFLT,    SIGSEGV, SIGBUS, SIGFPE,
    SIGILL,  SIGTRAP, SIGSYS,  SIGABRT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};

TEST(Batch, AnEndingSignalMidZoneLeavesNoFileAndTheEarlierConvertedFile) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(1000000));
  for (int signal_number : ending_signals) {
    // Over an earlier converted file, and where the run holds the name
    // with an empty one.
    for (bool earlier : {true, false}) {
      std::string what = std::string(strsignal(signal_number)) + (earlier ? " over" : " without") +
                         " an earlier file";
      if (earlier) {
        write_file(dir / "out/001", "an earlier conversion");
      } else {
        std::filesystem::remove(dir / "out/001");
      }
      pid_t child = start_program_in(dir, {"-q", "-p", "in/", "-f", "out/", "1"});
      ASSERT_TRUE(comes_true([&] { return !unfinished_files(dir / "out").empty(); }))
          << what << ": the conversion never started";
      kill(child, signal_number);
      run_result run = finish_program(child, 10);
      EXPECT_EQ(run.signal, signal_number) << what;
      EXPECT_TRUE(unfinished_files(dir / "out").empty()) << what;
      if (earlier) {
        EXPECT_EQ(read_file(dir / "out/001"), "an earlier conversion") << what;
      } else {
        EXPECT_FALSE(file_exists(dir / "out/001")) << what;
      }
    }
  }
}

// Ctrl-C in a terminal says how many zones were converted, which are
// the converted files there, and how to convert the rest: with -n, or,
// when -n was given, the same command.
TEST(Batch, CtrlCSaysWhatWasConvertedAndHowToConvertTheRest) {
  temp_directory dir;
  make_directories(dir);
  link_zones(dir, 20000);  // into a table, many zones: a few seconds
  std::size_t there_before = 0;
  for (bool no_clobber : {false, true}) {
    std::vector<std::string> arguments = {"-j", "1", "-p", "in/", "-f", "out/", "1-3000"};
    if (no_clobber) arguments.insert(arguments.begin(), "-n");
    // Once a few zones are converted, Ctrl-C.
    std::vector<terminal_step> steps(5, {"1 star\r\n", ""});
    steps.back().type = "\x03";
    run_result run = run_on_terminal(dir, steps, arguments);
    EXPECT_EQ(run.signal, SIGINT) << no_clobber << ": " << run.output;
    std::smatch said;
    std::string again = no_clobber ? "the same command" : "the same command with -n";
    ASSERT_TRUE(std::regex_search(run.output, said,
                                  std::regex("\nzoneconv: interrupted: ([0-9]+) of 3000 zones "
                                             "converted; " +
                                             again + " converts the rest\r\n$")))
        << no_clobber << ": "
        << run.output.substr(run.output.size() - std::min<std::size_t>(run.output.size(), 300));
    EXPECT_TRUE(files_not_converted(dir / "out").empty()) << no_clobber;
    std::size_t there = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) {
      (void)entry;
      ++there;
    }
    // -n converts only those not there; the count is this run's.
    EXPECT_EQ(std::stoul(said[1]), there - there_before) << no_clobber;
    EXPECT_GT(there, there_before) << no_clobber;
    there_before = there;
  }
  // Into a table: no table, and the same command writes it.
  run_result into = run_on_terminal(dir, {{"/20000 zones", "\x03"}},
                                    {"-j", "1", "-p", "in/", "--into", "cat.csv", "1-20000"});
  EXPECT_EQ(into.signal, SIGINT) << into.output;
  EXPECT_TRUE(into.output.ends_with(
      "\nzoneconv: interrupted: cat.csv not written; the same command writes it\r\n"))
      << into.output;
  EXPECT_FALSE(file_exists(dir / "cat.csv"));
  EXPECT_TRUE(unfinished_files(dir.path()).empty());
}

// As nohup leaves SIGHUP, or a shell a background job's SIGINT.
TEST(Batch, ASignalIgnoredWhenTheRunStartsStaysIgnored) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(200000));
  pid_t child = start_program_in(dir, {"-q", "-p", "in/", "-f", "out/", "1"}, "", {}, {SIGHUP});
  ASSERT_TRUE(comes_true([&] { return !unfinished_files(dir / "out").empty(); }));
  kill(child, SIGHUP);
  run_result run = finish_program(child);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(read_file(dir / "out/001"), worked_example_lines(200000));
}

// Whether the process has set its own action for the signal yet, as
// /proc shows it.
bool sets_its_own_action(pid_t process, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  uint64_t bit = uint64_t{1} << (signal_number - 1);
  for (std::string line; std::getline(status, line);) {
    if ((line.starts_with("SigIgn:") || line.starts_with("SigCgt:")) &&
        (std::stoull(line.substr(7), nullptr, 16) & bit) != 0) {
      return true;
    }
  }
  return false;
}

// The report, a FIFO, holds the run in its start, where no file is held
// yet, until a reader comes: a SIGPIPE or SIGXFSZ sent then ends the run
// as every other ending signal does.
TEST(Batch, APipeOrFileSizeSignalSentBeforeAnyFileEndsTheRun) {
  for (int signal_number : {SIGPIPE, SIGXFSZ}) {
    temp_directory dir;
    make_directories(dir);
    write_file(dir / "in/z001", worked_example_zone(1));
    ASSERT_EQ(mkfifo((dir / "r.tsv").c_str(), 0666), 0);
    pid_t child =
        start_program_in(dir, {"-q", "--report", "r.tsv", "-p", "in/", "-f", "out/", "1"});
    EXPECT_TRUE(comes_true([&] { return sets_its_own_action(child, signal_number); }))
        << strsignal(signal_number);
    kill(child, signal_number);
    // A run that the signal left going is let go on.
    int reader = open((dir / "r.tsv").c_str(), O_RDONLY | O_NONBLOCK);
    run_result run = finish_program(child, 10);
    if (reader >= 0) close(reader);
    EXPECT_EQ(run.signal, signal_number) << strsignal(signal_number) << ": " << how_it_ended(run);
    EXPECT_FALSE(file_exists(dir / "out/001")) << strsignal(signal_number);
  }
}

TEST(Batch, NoSignalAtAnyMomentLeavesAFileBehind) {
  temp_directory dir;
  make_directories(dir);
  link_zones(dir, 3000);
  // A fixed seed, so that a run that fails can be run again.
  std::mt19937 random(20261223);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  // One job converts on the thread that the signals come to, more on
  // threads of their own.
  for (const char* jobs : {"1", "8"}) {
    int interrupted = 0;
    const int runs = 2 * static_cast<int>(ending_signals.size());
    for (int run = 0; run < runs; ++run) {
      // Each signal in two of the four kinds of run below at one job, and
      // in the other two at eight.
      int signal_number = ending_signals[static_cast<std::size_t>(run / 2)];
      int kind = (run + (jobs[0] == '8' ? 2 : 0)) % 4;
      std::vector<std::string> arguments = {"-q", "-j", jobs, "-p", "in/", "-f", "out/", "1-3000"};
      if (kind % 2 == 1) arguments.insert(arguments.begin(), "--no-sync");
      // Half the runs over the converted files of the run before, half
      // into an empty directory.
      if (kind < 2) {
        for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) {
          std::filesystem::remove(entry.path());
        }
      }
      pid_t child = start_program_in(dir, arguments);
      usleep(std::uniform_int_distribution<useconds_t>(0, 150000)(random));
      kill(child, signal_number);
      // A handler that waits for what cannot end leaves the program
      // running: it is killed, and the test ends.
      run_result result = finish_program(child, 5);
      std::string what = "-j " + std::string(jobs) + " run " + std::to_string(run) +
                         " with signal " + std::to_string(signal_number) + ": " +
                         how_it_ended(result);
      ASSERT_NE(result.signal, SIGKILL) << what << ": it hung";
      if (result.signal != 0) {
        EXPECT_EQ(result.signal, signal_number) << what;
        ++interrupted;
      } else {
        EXPECT_EQ(result.exit_status, 0) << what;
      }
      std::vector<std::string> left = files_not_converted(dir / "out");
      ASSERT_TRUE(left.empty()) << what << "; left " << left.size() << " files, "
                                << (left.empty() ? std::string() : left.front());
    }
    EXPECT_GT(interrupted, 10) << "-j " << jobs
                               << ": too few runs were still converting when their signal came";
  }
}

TEST(Batch, ASecondSignalWaitsForTheFirstToEndTheProgram) {
  temp_directory dir;
  make_directories(dir);
  link_zones(dir, 3000);
  // At one job the handler runs on the program's one thread, where it
  // holds the other signals back: the run ends as the first would end it.
  int interrupted = 0;
  for (int run = 0; run < 20; ++run) {
    pid_t child =
        start_program_in(dir, {"-q", "--no-sync", "-j", "1", "-p", "in/", "-f", "out/", "1-3000"});
    usleep(static_cast<useconds_t>(20000 + 3000 * run));
    kill(child, SIGINT);
    kill(child, SIGTERM);
    run_result result = finish_program(child, 5);
    ASSERT_NE(result.signal, SIGKILL) << "run " << run << " hung";
    if (result.signal != 0) {
      EXPECT_EQ(result.signal, SIGINT) << "run " << run;
      ++interrupted;
    } else {
      EXPECT_EQ(result.exit_status, 0) << "run " << run;
    }
    EXPECT_TRUE(files_not_converted(dir / "out").empty()) << "run " << run;
  }
  EXPECT_GT(interrupted, 10) << "too few runs were still converting when their signals came";
}

TEST(Batch, FilesLeftByAKilledRunGoWithTheNextRunButNotThoseStillWritten) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(1000000));
  write_file(dir / "in/z002", worked_example_zone(3));
  write_file(dir / "out/001", "an earlier conversion");
  pid_t child = start_program_in(dir, {"-q", "-p", "in/", "-f", "out/", "1"});
  ASSERT_TRUE(comes_true([&] { return !unfinished_files(dir / "out").empty(); }));
  kill(child, SIGKILL);
  EXPECT_EQ(finish_program(child).signal, SIGKILL);
  ASSERT_EQ(unfinished_files(dir / "out").size(), 1u);
  // A file of the same form that another conversion holds, as the batch
  // holds its own while it writes them.
  const std::string written = dir / "out/002.zoneconv-00000000000000aa";
  write_file(written, "still being written");
  int holder = open(written.c_str(), O_WRONLY);
  EXPECT_TRUE(lock_whole_file(holder));

  write_file(dir / "in/z001", worked_example_zone(2));
  run_result rerun = run_batch(dir, {"-p", "in/", "-f", "out/", "1,2"});
  close(holder);
  EXPECT_EQ(rerun.exit_status, 0) << rerun.errors;
  EXPECT_EQ(read_file(dir / "out/001"), worked_example_lines(2));
  EXPECT_EQ(read_file(dir / "out/002"), worked_example_lines(3));
  EXPECT_EQ(unfinished_files(dir / "out"),
            std::vector<std::string>{"002.zoneconv-00000000000000aa"});
  EXPECT_EQ(read_file(written), "still being written");
}

TEST(Batch, OnlyTheProgramsOwnLeftFilesGoBesideAConvertedFile) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(2));
  write_file(dir / "in/z002", worked_example_zone(3));
  // What a killed run leaves beside the converted files of this one.
  const std::vector<std::string> left = {"001.zoneconv-0123456789abcdef",
                                         "002.zoneconv-fedcba9876543210"};
  // Names like them that are the user's or another program's.
  const std::vector<std::string> kept = {
      "001.zoneconv-notes",
      "001.zoneconv-",
      "001.zoneconv-beef",                  // a user's, in hex
      "002.zoneconv-001",                   // converted by -f out/002.zoneconv-
      "001.zoneconv-0123456789abcde",       // 15 digits
      "001.zoneconv-0123456789abcdef0",     // 17 digits
      "001.zoneconv-0123456789ABCDEF",      // upper case
      "001.zoneconv-0123456789abcdeg",      // not hex
      "001.zoneconv-0123456789abcdef.txt",  // the mark in the middle
      "001.zoneconv-0123456789abcdef~",     // an editor's backup of one
      "001.zoneconv 0123456789abcdef",      // another mark
      "001zoneconv-0123456789abcdef",
      "001.ZONECONV-0123456789abcdef",
      "003.zoneconv-0123456789abcdef",   // beside a zone not in the run
      "x001.zoneconv-0123456789abcdef",  // beside another name
      "01.zoneconv-0123456789abcdef",
      "001.lock",
      ".001.swp",
      "001~",
  };
  for (const std::string& name : left) write_file(dir / "out/" + name, "left");
  for (const std::string& name : kept) write_file(dir / "out/" + name, name);
  // Named like a leftover, but not a file that a run makes.
  std::filesystem::create_directory(dir / "out/001.zoneconv-1111111111111111");
  write_file(dir / "out/001.zoneconv-1111111111111111/inside", "inside");
  write_file(dir / "out/target", "target");
  ASSERT_EQ(symlink("target", (dir / "out/002.zoneconv-2222222222222222").c_str()), 0);

  run_result run = run_batch(dir, {"-q", "-p", "in/", "-f", "out/", "1,2"});
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(read_file(dir / "out/001"), worked_example_lines(2));
  EXPECT_EQ(read_file(dir / "out/002"), worked_example_lines(3));
  for (const std::string& name : left) EXPECT_FALSE(file_exists(dir / "out/" + name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(read_file(dir / "out/" + name), name) << name;
  EXPECT_EQ(read_file(dir / "out/001.zoneconv-1111111111111111/inside"), "inside");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "out/002.zoneconv-2222222222222222"));
  EXPECT_EQ(read_file(dir / "out/target"), "target");
}

// What a killed run leaves beside a converted file whose name is long or
// not ASCII, named as that run named it: the stems worked out apart from
// the program (see temporary_name_test.cc), a name whole up to 229 bytes
// and cut one byte past it, the hash of every byte as it is. The next run
// finds and removes it.
TEST(Batch, FilesLeftBesideLongAndNonAsciiConvertedNamesGoWithTheNextRun) {
  struct left_case {
    const char* name;
    std::vector<std::string> arguments;  // after -q -p in/
    std::string converted;
    std::string left_stem;
  };
  auto e_acute = [](int times) {
    std::string letters;
    for (int time = 0; time < times; ++time) letters += "\xc3\xa9";
    return letters;
  };
  const std::string c226 = "out/" + std::string(226, 'c');
  const std::string c227 = "out/" + std::string(227, 'c');
  const std::string c212 = "out/" + std::string(212, 'c');
  const std::string table = "out/" + e_acute(113) + ".fits";
  const left_case cases[] = {
      {"229 bytes, whole", {"-f", c226, "1"}, c226 + "001", c226 + "001.zoneconv-"},
      {"230 bytes, cut", {"-f", c227, "1"}, c227 + "001", c212 + "~838dfbcda519b643.zoneconv-"},
      {"UTF-8, cut",
       {"-f", "out/" + e_acute(120), "1"},
       "out/" + e_acute(120) + "001",
       "out/" + e_acute(106) + "~730a4b602a611534.zoneconv-"},
      {"a UTF-8 table, cut",
       {"--into", table, "1"},
       table,
       "out/" + e_acute(106) + "~5dfd22554827fe55.zoneconv-"},
  };
  for (const left_case& c : cases) {
    temp_directory dir;
    make_directories(dir);
    write_file(dir / "in/z001", worked_example_zone(2));
    const std::string left = c.left_stem + "0123456789abcdef";
    write_file(dir / left, "left by a killed run");
    std::vector<std::string> arguments = {"-q", "-p", "in/"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    run_result run = run_batch(dir, arguments);
    EXPECT_EQ(run.exit_status, 0) << c.name << ": " << run.errors;
    EXPECT_TRUE(file_exists(dir / c.converted)) << c.name;
    EXPECT_FALSE(file_exists(dir / left)) << c.name << ": not taken for a file left";
    EXPECT_TRUE(unfinished_files(dir / "out").empty()) << c.name;
  }
}

// The name drawn for the new file is taken by the time it is made (the
// preloaded library puts a file or a link there just before): nothing
// there is opened, written or followed, and the file is made under
// another name.
TEST(Batch, NewFileWhoseNameIsTakenIsMadeUnderAnother) {
  struct taken_case {
    const char* name;
    std::string taken;
    std::vector<std::string> arguments;  // after -q -p in/
    std::string converted;
  };
  temp_directory dir;
  const std::string outside = dir / "outside";
  const taken_case cases[] = {
      {"by a file", "file", {"-f", "out/", "1"}, "out/001"},
      {"by a link to a file outside", "link:" + outside, {"-f", "out/", "1"}, "out/001"},
      {"a table's, by a file", "file", {"--into", "out/cat.csv", "1"}, "out/cat.csv"},
      {"a table's, by a link", "link:" + outside, {"--into", "out/cat.fits", "1"}, "out/cat.fits"},
  };
  for (const taken_case& c : cases) {
    std::filesystem::remove_all(dir / "out");
    make_directories(dir);
    write_file(dir / "in/z001", worked_example_zone(2));
    write_file(outside, "outside\n");
    run_options options;
    options.arguments = {"-q", "-p", "in/"};
    options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
    options.preload = ZONECONV_SYSTEM_CALLS_PRELOAD;
    options.environment = {"ZONECONV_NAME_TAKEN=" + c.taken};
    run_result run = run_program_in(dir, options);
    EXPECT_EQ(run.exit_status, 0) << c.name << ": " << run.errors;
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / c.converted)))
        << c.name;
    if (c.converted == "out/001") {
      EXPECT_EQ(read_file(dir / c.converted), worked_example_lines(2)) << c.name;
    }
    EXPECT_TRUE(read_file(outside) == "outside\n") << c.name << ": the file outside written";
    std::vector<std::string> left = unfinished_files(dir / "out");
    EXPECT_EQ(left.size(), 1u) << c.name << ": the name was never taken, or its file moved";
    if (left.size() != 1) continue;
    const std::string taken = dir / "out/" + left[0];
    if (c.taken == "file") {
      EXPECT_EQ(read_file(taken), "taken\n") << c.name;
    } else {
      EXPECT_EQ(std::filesystem::read_symlink(taken), outside) << c.name;
    }
  }
}

// The files of a directory, by name.
std::vector<std::string> files_in(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Only regular files are replaced: a FIFO, a device, a socket or a
// symbolic link (to a file, or dangling) at a converted file's name or the
// table's is refused before any zone is converted, and left as it is.
TEST(Batch, ConvertedFileOrTableThatIsNoRegularFileIsRefusedAndLeftAsItIs) {
  struct kind_case {
    const char* name;
    const char* reason;  // after "is "
    std::function<bool(const std::string&)> make;
  };
  const std::string for_a_stream =
      ": only regular files are replaced (-c writes text or CSV to standard output)";
  const std::string for_a_link = ": only regular files are replaced (name its target instead)";
  const std::string fifo_reason = "a FIFO" + for_a_stream;
  const std::string device_reason = "a character device" + for_a_stream;
  const std::string socket_reason = "a socket" + for_a_stream;
  const std::string link_reason = "a symbolic link" + for_a_link;
  const kind_case kinds[] = {
      {"a FIFO", fifo_reason.c_str(),
       [](const std::string& path) { return mkfifo(path.c_str(), 0666) == 0; }},
      {"a /dev/null node", device_reason.c_str(), make_null_device},
      {"a socket", socket_reason.c_str(), make_socket_file},
      {"a link to a file", link_reason.c_str(),
       [](const std::string& path) { return symlink("../keep/file", path.c_str()) == 0; }},
      {"a dangling link", link_reason.c_str(),
       [](const std::string& path) { return symlink("../keep/nowhere", path.c_str()) == 0; }},
  };
  struct destination_case {
    std::vector<std::string> arguments;
    std::string name;
    bool table;
  };
  const destination_case destinations[] = {
      {{"-f", "out/"}, "out/001", false},
      {{"-f", "out/", "--format", "fits"}, "out/001.fits", false},
      {{"-f", "out/", "--format", "csv"}, "out/001.csv", false},
      {{"--into", "out/cat.fits"}, "out/cat.fits", true},
      {{"--into", "out/cat.csv"}, "out/cat.csv", true},
  };
  for (const kind_case& kind : kinds) {
    for (const destination_case& to : destinations) {
      SCOPED_TRACE(std::string(kind.name) + " at " + to.name);
      temp_directory dir;
      make_directories(dir);
      std::filesystem::create_directory(dir / "keep");
      write_file(dir / "keep/file", "kept");
      write_file(dir / "in/z001", worked_example_zone(2));
      if (!kind.make(dir / to.name)) {
        std::cout << "[ SKIPPED  ] " << kind.name << ": no such entry may be made here\n";
        break;
      }
      struct stat before;
      ASSERT_EQ(lstat((dir / to.name).c_str(), &before), 0);
      std::vector<std::string> arguments = {"-j", "2", "-p", "in/", "1"};
      arguments.insert(arguments.end(), to.arguments.begin(), to.arguments.end());
      run_result run = run_batch(dir, arguments);
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(
          run.errors,
          to.table
              ? "zoneconv: the table " + to.name + " is " + kind.reason + "; no zone converted\n"
              : "zoneconv: in/z001: the converted file " + to.name + " is " + kind.reason +
                    "\nzoneconv: 0 of 1 zone converted, 0 stars; not converted: 1\n");
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(files_in(dir / "out"),
                std::vector<std::string>{std::filesystem::path(to.name).filename().string()});
      struct stat after;
      ASSERT_EQ(lstat((dir / to.name).c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(read_file(dir / "keep/file"), "kept");
      EXPECT_FALSE(file_exists(dir / "keep/nowhere"));
    }
  }
}

// A run held back just before its rename: its new file stays locked, and
// a second run into the same directory, whose converted name is alike in
// its first 229 bytes or more, converts without taking it for a file left.
TEST(Batch, ARunAboutToRenameKeepsItsNewFileFromAnotherRun) {
  struct race_case {
    const char* name;
    std::string fnbase;
    std::vector<std::string> other;  // the second run's options and zones
    std::string other_file;
  };
  const std::string c229 = "out/" + std::string(229, 'c');
  const std::string c226 = "out/" + std::string(226, 'c');
  const race_case cases[] = {
      {"two zones cut alike", c229, {"2"}, c229 + "002"},
      {"text and FITS of one zone", c226, {"--format", "fits", "1"}, c226 + "001.fits"},
      {"short names", "out/", {"2"}, "out/002"},
  };
  for (const race_case& c : cases) {
    temp_directory dir;
    make_directories(dir);
    write_file(dir / "in/z001", worked_example_zone(2));
    write_file(dir / "in/z002", worked_example_zone(3));
    write_file(dir / ".hold", "");
    pid_t held =
        start_program_in(dir, {"-q", "-p", "in/", "-f", c.fnbase, "1"},
                         ZONECONV_SYSTEM_CALLS_PRELOAD, {"ZONECONV_RENAME_HOLD=" + dir / ".hold"});
    ASSERT_TRUE(comes_true([&] { return file_exists(dir / ".hold.reached"); })) << c.name;
    std::vector<std::string> made = unfinished_files(dir / "out");
    ASSERT_EQ(made.size(), 1u) << c.name;
    EXPECT_TRUE(locked_by_another(dir / "out/" + made[0])) << c.name << ": " << made[0];

    std::vector<std::string> arguments = {"-q", "-p", "in/", "-f", c.fnbase};
    arguments.insert(arguments.end(), c.other.begin(), c.other.end());
    run_result other = run_batch(dir, arguments);
    EXPECT_EQ(other.exit_status, 0) << c.name << ": " << other.errors;
    EXPECT_TRUE(file_exists(dir / "out/" + made[0])) << c.name << ": taken for a file left";

    std::filesystem::remove(dir / ".hold");
    EXPECT_EQ(finish_program(held).exit_status, 0) << c.name;
    EXPECT_EQ(read_file(dir / c.fnbase + "001"), worked_example_lines(2)) << c.name;
    EXPECT_TRUE(file_exists(dir / c.other_file)) << c.name;
    EXPECT_TRUE(unfinished_files(dir / "out").empty()) << c.name;
  }
}

// The permission bits of a file, or 07777 when it cannot be looked at.
mode_t permissions_of(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 07777;
}

// The new file beside a converted file or a table is no more readable than
// the file it replaces, from its making: held back just before its rename
// (holding all its data), or, into a CSV table, with its piece beside it
// while a zone on a FIFO is read. Then the name has those bits; with no
// earlier file, 0666 under the umask.
TEST(Batch, ANewFileIsNeverMoreReadableThanTheFileItReplaces) {
  enum class target { zone_file, fits_table, csv_table };
  struct mode_case {
    const char* name;
    target into;
    mode_t earlier;  // 0: no earlier file
    mode_t mask;     // the umask the program starts with
    mode_t expected;
  };
  const mode_case cases[] = {
      {"per zone, 0600", target::zone_file, 0600, 022, 0600},
      {"per zone, 0640 under the umask 077", target::zone_file, 0640, 077, 0640},
      {"per zone, none there, under the umask 027", target::zone_file, 0, 027, 0640},
      {"FITS table, 0600", target::fits_table, 0600, 022, 0600},
      {"FITS table, 0640 under the umask 077", target::fits_table, 0640, 077, 0640},
      {"CSV table and its piece, 0600", target::csv_table, 0600, 022, 0600},
      {"CSV table and its piece, 0640 under the umask 077", target::csv_table, 0640, 077, 0640},
  };
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_directory dir;
    make_directories(dir);
    const std::string converted = c.into == target::zone_file    ? "out/001"
                                  : c.into == target::fits_table ? "out/cat.fits"
                                                                 : "out/cat.csv";
    if (c.earlier != 0) {
      write_file(dir / converted, "an earlier conversion");
      chmod((dir / converted).c_str(), c.earlier);
    }
    std::vector<std::string> arguments = {"-q", "-p", "in/"};
    if (c.into == target::zone_file) {
      arguments.insert(arguments.end(), {"-f", "out/", "1"});
    } else {
      arguments.insert(arguments.end(), {"--into", converted, "1"});
    }
    std::unique_ptr<zone_on_a_pipe> zone;
    if (c.into == target::csv_table) {
      zone = std::make_unique<zone_on_a_pipe>(dir / "in/z001");
    } else {
      write_file(dir / "in/z001", worked_example_zone(3));
      write_file(dir / ".hold", "");
    }
    mode_t mask = umask(c.mask);
    pid_t child = start_program_in(dir, arguments, ZONECONV_SYSTEM_CALLS_PRELOAD,
                                   {"ZONECONV_RENAME_HOLD=" + dir / ".hold"});
    umask(mask);
    if (zone) {
      ASSERT_TRUE(zone->opened());
      // The table's new file, holding its header, and the zone's piece.
      ASSERT_TRUE(comes_true([&] { return unfinished_files(dir / "out").size() == 2; }));
    } else {
      ASSERT_TRUE(comes_true([&] { return file_exists(dir / ".hold.reached"); }));
      std::vector<std::string> made = unfinished_files(dir / "out");
      ASSERT_EQ(made.size(), 1u);
      EXPECT_GT(std::filesystem::file_size(dir / "out/" + made[0]), 0u) << "its data";
    }
    for (const std::string& name : unfinished_files(dir / "out")) {
      // The piece, seen as soon as it is there, may not have its bits set
      // yet: those the umask left, which are never wider.
      const std::string path = dir / "out/" + name;
      EXPECT_EQ(permissions_of(path) & ~c.expected, 0u) << name;
      EXPECT_TRUE(comes_true([&] { return permissions_of(path) == c.expected; })) << name;
    }
    if (zone) {
      zone->end_with(worked_example_zone(3));
    } else {
      std::filesystem::remove(dir / ".hold");
    }
    run_result run = finish_program(child);
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_NE(read_file(dir / converted), "an earlier conversion");
    EXPECT_EQ(permissions_of(dir / converted), c.expected);
  }
}

// An output directory that may be written and searched but not read
// (0333; 0733, another's) cannot be opened to flush it: the file system's
// flush (syncfs) keeps each new name instead, after its rename, and the
// run succeeds.
TEST(Batch, NewNamesInADirectoryThatMayNotBeReadAreKeptByTheFileSystemsFlush) {
  for (mode_t mode : {0333, 0733}) {
    for (bool into : {false, true}) {
      std::string name = std::to_string(mode) + (into ? " --into" : " per zone");
      temp_directory dir;
      make_directories(dir);
      chmod((dir / "out").c_str(), mode);
      write_file(dir / "in/z001", worked_example_zone(2));
      write_file(dir / "in/z002", worked_example_zone(3));
      const std::string log = dir / ".calls";
      run_options options;
      options.arguments = {"-p", "in/"};
      if (into) {
        options.arguments.insert(options.arguments.end(), {"--into", "out/cat.fits", "1-2"});
      } else {
        options.arguments.insert(options.arguments.end(), {"-f", "out/", "1-2"});
      }
      options.unprivileged = true;
      options.preload = ZONECONV_SYSTEM_CALLS_PRELOAD;
      options.environment = {"ZONECONV_CALL_LOG=" + log};
      run_result run = run_program_in(dir, options);
      EXPECT_EQ(run.exit_status, 0) << name << ": " << run.errors;
      EXPECT_EQ(run.errors, into ? "zoneconv: all 2 zones into out/cat.fits, 5 stars\n"
                                 : "zoneconv: all 2 zones converted, 5 stars\n")
          << name;
      if (into) {
        EXPECT_EQ(read_file(dir / "out/cat.fits").substr(0, 6), "SIMPLE") << name;
      } else {
        EXPECT_EQ(read_file(dir / "out/001"), worked_example_lines(2)) << name;
        EXPECT_EQ(read_file(dir / "out/002"), worked_example_lines(3)) << name;
      }
      // Every rename followed by a file system's flush that succeeded.
      std::istringstream calls(read_file(log));
      int renames_unflushed = 0;
      int flushes = 0;
      for (std::string line; std::getline(calls, line);) {
        if (line.starts_with("rename\t")) ++renames_unflushed;
        if (line.starts_with("syncfs\t") && line.find("\t0\t0\t") != std::string::npos) {
          renames_unflushed = 0;
          ++flushes;
        }
      }
      EXPECT_GT(flushes, 0) << name;
      EXPECT_EQ(renames_unflushed, 0) << name;
    }
  }
}

// With -f sw/cur/ and cur a link switched to another directory while a
// zone is read, the zone's files all stay in the directory it had when the
// run began: its new name, its flush, a failure's or an interrupt's
// removals.
TEST(Batch, ConvertedFilesStayInTheDirectoryTheRunOpenedWhenItsPathChanges) {
  enum class ending { converted, failed, interrupted };
  struct switch_case {
    const char* name;
    ending end;
  };
  for (const switch_case& c : {switch_case{"converted", ending::converted},
                               switch_case{"failed: no whole record", ending::failed},
                               switch_case{"interrupted", ending::interrupted}}) {
    temp_directory dir;
    std::filesystem::create_directory(dir / "in");
    for (const char* directory : {"sw", "sw/a", "sw/b"}) {
      std::filesystem::create_directory(dir / directory);
    }
    ASSERT_EQ(symlink("a", (dir / "sw/cur").c_str()), 0);
    zone_on_a_pipe zone(dir / "in/z001");
    const std::string log = dir / ".calls";
    pid_t child = start_program_in(dir, {"-q", "-p", "in/", "-f", "sw/cur/", "1"},
                                   ZONECONV_SYSTEM_CALLS_PRELOAD, {"ZONECONV_CALL_LOG=" + log});
    ASSERT_TRUE(zone.opened()) << c.name;
    const std::string records = worked_example_zone(3);
    zone.write_part(records.substr(0, c.end == ending::failed ? 10 : star_record_size));
    ASSERT_TRUE(comes_true([&] { return !unfinished_files(dir / "sw/a").empty(); })) << c.name;
    // Switched in one step, as a deployment switches its current link.
    ASSERT_EQ(symlink("b", (dir / "sw/next").c_str()), 0);
    ASSERT_EQ(rename((dir / "sw/next").c_str(), (dir / "sw/cur").c_str()), 0);
    run_result result;
    if (c.end == ending::interrupted) {
      kill(child, SIGTERM);
      result = finish_program(child);
      EXPECT_EQ(result.signal, SIGTERM) << c.name;
    } else {
      zone.end_with(c.end == ending::failed ? std::string(20, 'x') : records.substr(44));
      result = finish_program(child);
      EXPECT_EQ(result.exit_status, c.end == ending::converted ? 0 : 1) << c.name;
    }
    EXPECT_EQ(files_in(dir / "sw/b"), std::vector<std::string>{}) << c.name;
    if (c.end == ending::converted) {
      EXPECT_EQ(files_in(dir / "sw/a"), std::vector<std::string>{"001"}) << c.name;
      EXPECT_EQ(read_file(dir / "sw/a/001"), worked_example_lines(3)) << c.name;
      // The directory flushed is the one renamed in.
      std::string calls = read_file(log);
      EXPECT_NE(calls.find("fsync\t"), std::string::npos) << c.name;
      for (std::size_t at = calls.find("fsync\t"); at != std::string::npos;
           at = calls.find("fsync\t", at + 1)) {
        std::string line = calls.substr(at, calls.find('\n', at) - at);
        EXPECT_TRUE(line.ends_with("/sw/a")) << c.name << ": " << line;
      }
    } else {
      EXPECT_EQ(files_in(dir / "sw/a"), std::vector<std::string>{}) << c.name;
    }
  }
}

// A converted file replaced keeps its permission bits.
TEST(Batch, ReplacedConvertedFileKeepsItsMode) {
  std::vector<mode_t> modes = {0640, 0600, 0755, 0604};
  // Read-only is refused as the dialogue refuses it, but not to root.
  if (geteuid() == 0) modes.push_back(0444);
  for (mode_t mode : modes) {
    temp_directory dir;
    make_directories(dir);
    write_file(dir / "in/z001", worked_example_zone(2));
    write_file(dir / "out/001", "an earlier conversion");
    ASSERT_EQ(chmod((dir / "out/001").c_str(), mode), 0);
    run_result run = run_batch(dir, {"-q", "-p", "in/", "-f", "out/", "1"});
    EXPECT_EQ(run.exit_status, 0) << std::oct << mode << ": " << run.errors;
    EXPECT_EQ(read_file(dir / "out/001"), worked_example_lines(2)) << std::oct << mode;
    struct stat status {};
    ASSERT_EQ(stat((dir / "out/001").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode) << std::oct << mode;
  }
}

// A converted file of another group than its converter's: the new file
// takes that group where the converter may give it (root may), else it
// keeps no group bits, which were for that group alone.
TEST(Batch, ReplacedFileOfAnotherGroupIsReadByNoOtherGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file another group";
  constexpr gid_t other_group = 100;
  struct group_case {
    const char* name;
    bool unprivileged;
    bool into;
    gid_t group;
    mode_t mode;
  };
  const group_case cases[] = {
      {"root, per zone", false, false, other_group, 0660},
      {"root, into a table", false, true, other_group, 0660},
      {"another user, per zone", true, false, 65534, 0600},
      {"another user, into a table", true, true, 65534, 0600},
  };
  for (const group_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_directory dir;
    make_directories(dir);
    write_file(dir / "in/z001", worked_example_zone(2));
    const std::string converted = c.into ? "out/cat.fits" : "out/001";
    write_file(dir / converted, "an earlier conversion");
    ASSERT_EQ(chown((dir / converted).c_str(), c.unprivileged ? 65534 : 0, other_group), 0);
    ASSERT_EQ(chmod((dir / converted).c_str(), 0660), 0);
    run_options options;
    options.arguments = {"-q", "-p", "in/"};
    if (c.into) {
      options.arguments.insert(options.arguments.end(), {"--into", converted, "1"});
    } else {
      options.arguments.insert(options.arguments.end(), {"-f", "out/", "1"});
    }
    options.unprivileged = c.unprivileged;
    run_result run = run_program_in(dir, options);
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_NE(read_file(dir / converted), "an earlier conversion");
    struct stat status {};
    ASSERT_EQ(stat((dir / converted).c_str(), &status), 0);
    EXPECT_EQ(status.st_gid, c.group);
    EXPECT_EQ(status.st_mode & 07777, c.mode) << std::oct << status.st_mode;
  }
}

TEST(Batch, MoreJobsThanCanRunAtOnceConvertEveryZone) {
  struct jobs_case {
    const char* name;
    int zones;
    const char* jobs;
    long descriptor_limit;
    bool over_earlier_files = false;
  };
  const jobs_case cases[] = {
      {"more than the descriptor limit allows", 288, "64", 40},
      // The replaced files waiting to be closed count among the descriptors.
      {"more than the descriptor limit allows, over earlier files", 288, "64", 40, true},
      // Room for 300 converters, so that only the slots bound the jobs.
      {"more than the interrupt slots", 1200, "300", 1024},
  };
  for (const jobs_case& c : cases) {
    temp_directory dir;
    make_directories(dir);
    link_zones(dir, c.zones);
    for (int zone = 1; c.over_earlier_files && zone <= c.zones; ++zone) {
      char name[16];
      (void)std::snprintf(name, sizeof name, "out/%03d", zone);
      write_file(dir / name, "an earlier conversion");
    }
    run_options options;
    options.arguments = {
        "-q", "--no-sync", "-j", c.jobs, "-p", "in/", "-f", "out/", "1-" + std::to_string(c.zones)};
    options.descriptor_limit = c.descriptor_limit;
    run_result run = run_program_in(dir, options);
    EXPECT_EQ(run.exit_status, 0) << c.name;
    EXPECT_EQ(run.errors, "") << c.name;
    EXPECT_TRUE(files_not_converted(dir / "out").empty()) << c.name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"),
                            std::filesystem::directory_iterator()),
              c.zones)
        << c.name;
  }
}

// Threads the system will not make leave the zones to the converters it
// made, or to the program's own thread when it made none: said once, every
// zone converted, nothing left, no change to the status. A limit of
// processes, as a user of the test's own whom nothing else runs as, makes
// exactly limit - 1 threads. Under a limit of address space, threads or
// their blocks run short somewhere, at every place within a thread's
// stack that the limits step through.
TEST(Batch, JobsWhoseThreadsCannotBeMadeLeaveTheirZonesToTheOthers) {
  struct thread_case {
    std::string name;
    long process_limit;
    long address_space_limit;
    const char* jobs;
    const char* errors;  // a pattern
  };
  std::vector<thread_case> cases = {
      {"no thread", 1, -1, "8",
       "zoneconv: 1 of 8 jobs started: Resource temporarily unavailable\n"},
      {"two threads", 3, -1, "8",
       "zoneconv: 2 of 8 jobs started: Resource temporarily unavailable\n"},
  };
#ifndef ZONECONV_SANITIZED  // AddressSanitizer cannot start under such a limit
  for (long megabytes = 96; megabytes <= 112; ++megabytes) {
    cases.push_back({"address space of " + std::to_string(megabytes) + " MB", -1, megabytes << 20,
                     "64",
                     "zoneconv: [0-9]+ of 64 jobs started: "
                     "(Resource temporarily unavailable|Cannot allocate memory)\n"});
  }
#endif
  int went_on_with_fewer = 0;
  for (const thread_case& c : cases) {
    if (c.process_limit >= 0 && geteuid() != 0) {
      std::cout << "[ SKIPPED  ] " << c.name << ": a process limit needs a user of its own\n";
      continue;
    }
    temp_directory dir;
    make_directories(dir);
    link_zones(dir, 100);
    run_options options;
    options.arguments = {"-q", "--no-sync", "-j", c.jobs, "-p", "in/", "-f", "out/", "1-100"};
    options.unprivileged = c.process_limit >= 0;
    options.unprivileged_user = 1000000 + static_cast<uid_t>(getpid());
    options.process_limit = c.process_limit;
    options.address_space_limit = c.address_space_limit;
#ifdef ZONECONV_SANITIZED
    // LeakSanitizer's check at the end needs a thread of its own.
    if (c.process_limit >= 0) {
      const char* sanitizer_options = getenv("ASAN_OPTIONS");
      options.environment = {
          "ASAN_OPTIONS=" + std::string(sanitizer_options == nullptr ? "" : sanitizer_options) +
          ":detect_leaks=0"};
    }
#endif
    run_result run = run_program_in(dir, options);
    EXPECT_TRUE(files_not_converted(dir / "out").empty()) << c.name;
    // Under an address-space limit the memory a converter takes while it
    // converts may run out too, depending on which threads the C library
    // gives arenas of their own: the run then ends in its one line, with
    // no file unfinished. The limits where it went on with fewer jobs
    // must still convert every zone.
    // The line of the jobs started may come before its line, and nothing
    // else: not the zones its end stopped.
    if (c.address_space_limit >= 0 && run.exit_status == 1 &&
        std::regex_match(run.errors, std::regex("(zoneconv: [0-9]+ of 64 jobs started: [^\n]*\n)?"
                                                "zoneconv: out of memory [^\n]*\n"))) {
      continue;
    }
    if (c.address_space_limit >= 0) ++went_on_with_fewer;
    EXPECT_EQ(run.exit_status, 0) << c.name << ": " << run.errors;
    EXPECT_TRUE(std::regex_match(run.errors, std::regex(c.errors))) << c.name << ": " << run.errors;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"),
                            std::filesystem::directory_iterator()),
              100)
        << c.name;
  }
#ifndef ZONECONV_SANITIZED
  EXPECT_GT(went_on_with_fewer, 0)
      << "no address-space limit left the run going on with fewer jobs";
#endif
}

// New converted files and tables, with no earlier file in their place,
// have the mode files are made with under the umask: 0666 & ~umask.
TEST(Batch, NewConvertedFilesHaveTheModeTheUmaskLeaves) {
  struct made_case {
    std::vector<std::string> arguments;  // after -q -p in/
    std::string made;
  };
  const made_case cases[] = {
      {{"-f", "out/", "1"}, "out/001"},
      {{"-f", "out/", "--format", "fits", "1"}, "out/001.fits"},
      {{"-f", "out/", "--format", "csv", "1"}, "out/001.csv"},
      {{"--into", "out/cat.fits", "1,2"}, "out/cat.fits"},
      {{"--into", "out/cat.csv", "1,2"}, "out/cat.csv"},
  };
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    for (const made_case& c : cases) {
      temp_directory dir;
      make_directories(dir);
      write_file(dir / "in/z001", worked_example_zone(2));
      write_file(dir / "in/z002", worked_example_zone(3));
      run_options options;
      options.arguments = {"-q", "-p", "in/"};
      options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
      options.umask_bits = static_cast<int>(mask);
      run_result run = run_program_in(dir, options);
      EXPECT_EQ(run.exit_status, 0) << c.made << ": " << run.errors;
      struct stat status {};
      ASSERT_EQ(stat((dir / c.made).c_str(), &status), 0) << c.made;
      EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask)
          << c.made << " under umask " << std::oct << mask << ": " << (status.st_mode & 07777);
    }
  }
}

TEST(Batch, LongConvertedNameIsWrittenAsTheDialogueWritesIt) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(2));
  // 255 bytes, the most a name may have: the unfinished file's name is
  // cut to fit.
  const std::string fnbase = "out/" + std::string(252, 'c');
  run_result run = run_batch(dir, {"-p", "in/", "-f", fnbase, "1"});
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(read_file(dir / fnbase + "001"), worked_example_lines(2));
  EXPECT_TRUE(unfinished_files(dir / "out").empty());
}

// A directory under dir of exactly length bytes, its closing '/' and
// start included, made of components short enough for any file system.
std::string deep_directory(const temp_directory& dir, std::string path, std::size_t length) {
  while (path.size() < length) {
    std::size_t room = length - path.size() - 1;  // before the closing '/'
    std::size_t component = room > 100 ? 50 : room > 50 ? room / 2 : room;
    path += std::string(component, 'd') + "/";
  }
  std::filesystem::create_directories(dir / path);
  return path;
}

// Names longer than the dialogue's 259 characters, which the system takes:
// the batch has only the system's limits.
TEST(Batch, LongNamesThatTheSystemTakesAreConverted) {
  struct long_case {
    const char* name;
    std::size_t zone_directory;       // of the zone file, with its '/'
    std::size_t converted_directory;  // of the converted file
  };
  const long_case cases[] = {
      {"a zone file name of 272 bytes", 268, 4},
      {"an output directory of 268 bytes", 3, 268},
      {"both far beyond, near the system's limit of 4095", 4050, 4000},
  };
  for (const long_case& c : cases) {
    temp_directory dir;
    std::string in = deep_directory(dir, "in/", c.zone_directory);
    std::string out = deep_directory(dir, "out/", c.converted_directory);
    write_file(dir / in + "z001", worked_example_zone(2));
    write_file(dir / out + "002", "an earlier conversion");
    run_result run = run_batch(dir, {"-q", "-p", in, "-f", out, "1,2"});
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_EQ(run.errors, "zoneconv: " + in + "z002: No such file or directory\n") << c.name;
    EXPECT_EQ(read_file(dir / out + "001"), worked_example_lines(2)) << c.name;
    EXPECT_EQ(read_file(dir / out + "002"), "an earlier conversion") << c.name;
    EXPECT_TRUE(unfinished_files(dir / out).empty()) << c.name;
  }
}

struct reason_case {
  const char* name;
  std::function<void(const temp_directory&)> prepare;
  std::vector<std::string> arguments;
  bool unprivileged;
  std::string errors;
};

TEST(Batch, FailuresGiveTheSystemsOwnReason) {
  const std::string long_prefix = "in/" + std::string(260, 'p') + "/";
  const std::string long_name = "out/" + std::string(260, 'p');
  std::string beyond_the_system = "in/";
  while (beyond_the_system.size() < 4100) beyond_the_system += "d/";
  const std::vector<reason_case> cases = {
      {"converted name is a directory",
       [](const temp_directory& dir) { std::filesystem::create_directory(dir / "out/001"); },
       {"-p", "in/", "-f", "out/", "1"},
       false,
       "zoneconv: out/001: Is a directory\n"},
      {"zone name of a component over 255 bytes",
       [](const temp_directory&) {},
       {"-p", long_prefix, "-f", "out/", "1"},
       false,
       "zoneconv: " + long_prefix + "z001: File name too long\n"},
      {"zone name over 4095 bytes",
       [](const temp_directory&) {},
       {"-p", beyond_the_system, "-f", "out/", "1"},
       false,
       "zoneconv: " + beyond_the_system + "z001: File name too long\n"},
      {"converted name of a component over 255 bytes",
       [](const temp_directory&) {},
       {"-p", "in/", "-f", long_name, "1"},
       false,
       "zoneconv: " + long_name + "001: File name too long\n"},
      {"read-only converted file",
       [](const temp_directory& dir) {
         write_file(dir / "out/001", "kept");
         chmod((dir / "out/001").c_str(), 0444);
       },
       {"-p", "in/", "-f", "out/", "1"},
       true,
       "zoneconv: out/001: Permission denied\n"},
      {"directory that may not be written",
       [](const temp_directory& dir) {
         std::filesystem::create_directory(dir / "closed");
         chmod((dir / "closed").c_str(), 0555);
       },
       {"-p", "in/", "-f", "closed/", "1"},
       true,
       "zoneconv: closed/: Permission denied (the directory of the converted files); no zone "
       "converted\n"},
  };
  for (const reason_case& c : cases) {
    temp_directory dir;
    make_directories(dir);
    write_file(dir / "in/z001", worked_example_zone(2));
    c.prepare(dir);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "-q");
    run_result run = run_batch(dir, arguments, c.unprivileged);
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_EQ(run.errors, c.errors) << c.name;
    if (file_exists(dir / "out/001") && !std::filesystem::is_directory(dir / "out/001")) {
      EXPECT_EQ(read_file(dir / "out/001"), "kept") << c.name;
    }
    EXPECT_TRUE(unfinished_files(dir / "out").empty()) << c.name;
  }
}

TEST(Batch, StandardOutputThatCannotBeWrittenIsSaidOnceWithStatusOne) {
  for (auto [output, reason] :
       {std::pair{run_options::output_kind::dev_full, "No space left on device"},
        std::pair{run_options::output_kind::pipe_without_reader, "Broken pipe"},
        std::pair{run_options::output_kind::closed, "Bad file descriptor"}}) {
    temp_directory dir;
    make_directories(dir);
    write_file(dir / "in/z001", worked_example_zone(2));
    write_file(dir / "in/z002", worked_example_zone(3));
    run_options options;
    options.arguments = {"-p", "in/", "-f", "out/", "1-2"};
    options.output = output;
    run_result run = run_program_in(dir, options);
    EXPECT_EQ(run.exit_status, 1) << reason;
    EXPECT_EQ(run.errors, "zoneconv: write error: " + std::string(reason) +
                              "\nzoneconv: all 2 zones converted, 5 stars\n");
    // The zones are converted all the same.
    EXPECT_EQ(read_file(dir / "out/002"), worked_example_lines(3));

    options.arguments = {"--help"};
    run = run_program_in(dir, options);
    EXPECT_EQ(run.exit_status, 1) << reason;
    EXPECT_EQ(run.errors, "zoneconv: write error: " + std::string(reason) + "\n");
  }
}

// With -c the records are the output: zones standard output did not take
// are not converted, and a reader that went away ends the run as it ends
// cat, by SIGPIPE with nothing said.
TEST(Batch, StandardOutputThatTakesNoRecordsConvertsNoZone) {
  temp_directory dir;
  make_directories(dir);
  for (int zone = 1; zone <= 3; ++zone) {
    write_file(dir / ("in/z00" + std::to_string(zone)), worked_example_zone(2));
  }
  for (auto [output, reason] :
       {std::pair{run_options::output_kind::dev_full, "No space left on device"},
        std::pair{run_options::output_kind::pipe_without_reader, "Broken pipe"}}) {
    for (const char* format : {"text", "csv"}) {
      run_options options;
      options.arguments = {"-c", "--format", format, "--report", "r.tsv", "-p", "in/", "1-3"};
      options.output = output;
      run_result run = run_program_in(dir, options);
      std::string what = std::string(reason) + ", " + format;
      std::string report = "zone\tzone_file\tconverted_file\tstars\tstatus\treason\n";
      for (int zone = 1; zone <= 3; ++zone) {
        report += std::to_string(zone) + "\tin/z00" + std::to_string(zone) +
                  "\t-\t\tfailed\tstandard output: " + reason + "\n";
      }
      EXPECT_EQ(read_file(dir / "r.tsv"), report) << what;
      if (output == run_options::output_kind::pipe_without_reader) {
        EXPECT_EQ(run.signal, SIGPIPE) << what;
        EXPECT_EQ(run.errors, "") << what;
      } else {
        EXPECT_EQ(run.exit_status, 1) << what;
        EXPECT_EQ(run.errors,
                  "zoneconv: write error: No space left on device\n"
                  "zoneconv: 0 of 3 zones converted, 0 stars; not converted: 1-3\n")
            << what;
      }
    }
  }
}

// Zone files named as a shell names them; a list none of whose zone files
// is there is one line; --existing converts those there and counts the
// others apart.
TEST(Batch, AnOutputDirectoryThatMayNotBeWrittenIsSaidOnce) {
  temp_directory dir;
  make_directories(dir);
  link_zones(dir, 40);
  chmod((dir / "out").c_str(), 0755);  // the unprivileged user may not write it
  for (const char* jobs : {"1", "4"}) {
    run_result run = run_batch(dir, {"-j", jobs, "-p", "in/", "-f", "out/", "1-40"}, true);
    if (run.exit_status == 0) GTEST_SKIP() << "this user may write a directory of mode 0755";
    EXPECT_EQ(run.exit_status, 1) << jobs;
    EXPECT_EQ(run.errors,
              "zoneconv: out/: Permission denied (the directory of the converted files); "
              "no zone converted\n")
        << jobs;
    EXPECT_EQ(run.output, "") << jobs;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out")) << jobs;
  }
}

TEST(Batch, ZoneFilesByNameAndZonesThatAreNotThere) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(1));
  write_file(dir / "in/z003", worked_example_zone(3));
  std::filesystem::create_directory(dir / "other");
  write_file(dir / "other/z1004", worked_example_zone(4));
  run_result named = run_batch(dir, {"-p", "nowhere/", "-f", "out/", "in/z003", "other/z1004"});
  EXPECT_EQ(named.exit_status, 0) << named.errors;
  EXPECT_EQ(named.output, "in/z003 -> out/003: 3 stars\nother/z1004 -> out/1004: 4 stars\n");
  EXPECT_EQ(read_file(dir / "out/1004"), worked_example_lines(4));

  run_result none = run_batch(dir, {"-p", "in/x", "-f", "out/", "1-5"});
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_EQ(none.errors,
            "zoneconv: none of the 5 listed zone files is there (in/xz001 ... in/xz005); "
            "no zone converted; give the zone files' directory with -p DIR/\n");
  EXPECT_EQ(none.output, "");

  // One zone file listed under several spellings is one zone, listed once,
  // there or not.
  run_result spelled = run_batch(dir, {"-p", "in/", "-f", "out/", "in/z003", "./in/z003", "3",
                                       "in//z003", "in/../in/z003", "4", "./in/z004"});
  EXPECT_EQ(spelled.exit_status, 1);
  EXPECT_EQ(spelled.output, "in/z003 -> out/003: 3 stars\n");
  EXPECT_EQ(spelled.errors,
            "zoneconv: in/z004: No such file or directory\n"
            "zoneconv: 1 of 2 zones converted, 3 stars; not converted: 4\n");

  // With --existing a directory in a zone file's place is not there either.
  std::filesystem::create_directory(dir / "in/z002");
  std::filesystem::remove(dir / "out/003");
  run_result existing =
      run_batch(dir, {"--existing", "--report", "r.tsv", "-p", "in/", "-f", "out/", "1-5"});
  EXPECT_EQ(existing.exit_status, 0) << existing.errors;
  EXPECT_EQ(existing.output, "in/z001 -> out/001: 1 star\nin/z003 -> out/003: 3 stars\n");
  EXPECT_EQ(existing.errors, "zoneconv: 2 of 5 zones converted, 4 stars; not there: 2,4,5\n");
  EXPECT_NE(read_file(dir / "r.tsv").find("2\tin/z002\tout/002\t\tmissing\tin/z002: not there\n"),
            std::string::npos);
  EXPECT_FALSE(file_exists(dir / "out/002"));
}

TEST(Batch, UsageErrorsAreStatusTwoInTheProgramsOwnWords) {
  temp_directory dir;
  struct form {
    std::vector<std::string> arguments;
    std::string error;
  };
  const form forms[] = {
      {{"--frobnicate", "1"}, "unknown option '--frobnicate'"},
      {{"1-x"}, "not a zone, a range of zones or a zone file: '1-x'"},
      {{"-j", "many", "1"}, "option '--jobs' needs a number, not 'many'"},
      {{"1", "--jobs"}, "option '--jobs' needs a number"},
      {{"-q"}, "no zone to convert"},
      {{"--no", "1"}, "option '--no' could be --no-sync or --no-clobber"},
      {{"--report=", "1"}, "option '--report' needs a file name, not ''"},
      {{"-c", "--report", "-", "1"}, "--report - and --stdout cannot share standard output"},
      {{"--dry-run", "--report", "r.tsv", "1"}, "--dry-run writes no report"},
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
                                   "1", "-j0", "--no-s", "2,1"});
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

// Every file under a directory, by its path there, with its contents;
// but for the files of the program's standard streams.
std::map<std::string, std::string> listing(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    std::string name = std::filesystem::relative(entry.path(), directory).string();
    if (name.starts_with(".std")) continue;
    files[name] = entry.is_regular_file() ? read_file(entry.path().string()) : "(directory)";
  }
  return files;
}

TEST(Batch, MissingDirectoryOfTheConvertedFilesIsOneLineAndNothingConverted) {
  temp_directory dir;
  make_directories(dir);
  for (const char* zone : {"in/z001", "in/z002", "in/z003"}) {
    write_file(dir / zone, worked_example_zone(2));
  }
  const auto before = listing(dir.path());
  for (const auto& [fnbase, reason] :
       {std::pair<std::string, std::string>{"missing/", "missing/: No such file or directory"},
        {"missing/deeper/x", "missing/deeper/: No such file or directory"},
        {"in/z001/", "in/z001/: Not a directory"}}) {
    for (const char* extra : {"--report=r.tsv", "--dry-run"}) {
      run_result run = run_batch(dir, {"-p", "in/", "-f", fnbase, extra, "1-3"});
      EXPECT_EQ(run.exit_status, 1) << fnbase;
      EXPECT_EQ(run.output, "") << fnbase;
      EXPECT_EQ(run.errors, "zoneconv: " + reason +
                                " (the directory of the converted files); no zone converted\n");
      EXPECT_EQ(listing(dir.path()), before) << fnbase << " " << extra;
    }
  }
}

// One run meets each outcome: converted (one with a part record after its
// last whole one), missing, failed, refused, skipped, and an empty
// converted file that -n converts again; the summary's list, given back,
// is the zones not converted.
TEST(Batch, SummaryAndReportSayWhatBecameOfEachZone) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(2) + "parts");
  write_file(dir / "in/z003", "short");
  write_file(dir / "in/z004", worked_example_zone(4));
  write_file(dir / "out/004", "an earlier conversion");
  ASSERT_EQ(symlink("../in/z001", (dir / "out/005").c_str()), 0);
  write_file(dir / "in/z005", worked_example_zone(5));
  write_file(dir / "in/z006", worked_example_zone(3));
  write_file(dir / "in/z007", worked_example_zone(1));
  write_file(dir / "out/007", "");
  run_result run =
      run_batch(dir, {"-n", "-p", "in/", "-f", "out/", "--report", "out/report.tsv", "1-10"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output,
            "in/z001 -> out/001: 2 stars\n"
            "in/z004 -> out/004: skipped, there already\n"
            "in/z006 -> out/006: 3 stars\n"
            "in/z007 -> out/007: 1 star\n");
  EXPECT_EQ(run.errors,
            "zoneconv: in/z001: 5 bytes after the last whole record ignored\n"
            "zoneconv: in/z002: No such file or directory\n"
            "zoneconv: in/z003: empty zone file (no whole record)\n"
            "zoneconv: in/z005: the converted file out/005 is the listed zone file in/z001\n"
            "zoneconv: in/z008: No such file or directory\n"
            "zoneconv: in/z009: No such file or directory\n"
            "zoneconv: in/z010: No such file or directory\n"
            "zoneconv: 3 of 10 zones converted, 6 stars, 1 skipped; not converted: 2,3,5,8-10\n");
  EXPECT_EQ(read_file(dir / "out/report.tsv"),
            "zone\tzone_file\tconverted_file\tstars\tstatus\treason\n"
            "1\tin/z001\tout/001\t2\tconverted\tin/z001: 5 bytes after the last whole record "
            "ignored\n"
            "2\tin/z002\tout/002\t\tmissing\tin/z002: No such file or directory\n"
            "3\tin/z003\tout/003\t\tfailed\tin/z003: empty zone file (no whole record)\n"
            "4\tin/z004\tout/004\t\tskipped\tout/004: there already\n"
            "5\tin/z005\tout/005\t\trefused\tin/z005: the converted file out/005 is the listed "
            "zone file in/z001\n"
            "6\tin/z006\tout/006\t3\tconverted\t\n"
            "7\tin/z007\tout/007\t1\tconverted\t\n"
            "8\tin/z008\tout/008\t\tmissing\tin/z008: No such file or directory\n"
            "9\tin/z009\tout/009\t\tmissing\tin/z009: No such file or directory\n"
            "10\tin/z010\tout/010\t\tmissing\tin/z010: No such file or directory\n");
  EXPECT_EQ(read_file(dir / "out/004"), "an earlier conversion");
  EXPECT_EQ(read_file(dir / "out/007"), worked_example_lines(1));

  const std::string summary = run.errors.substr(run.errors.rfind(": ") + 2);
  run_result again = run_batch(dir, {"-n", "-q", "-p", "in/", "-f", "out/", "--report", "-",
                                     summary.substr(0, summary.size() - 1)});
  std::string zones;
  for (std::size_t line = again.output.find('\n'); line + 1 < again.output.size();
       line = again.output.find('\n', line + 1)) {
    zones += again.output.substr(line + 1, again.output.find('\t', line) - line - 1) + " ";
  }
  EXPECT_EQ(zones, "2 3 5 8 9 10 ");
}

// A dry run looks and writes nothing; -n then converts only what is not
// there, and a rerun with -n skips every zone, which counts as done.
TEST(Batch, DryRunAndNoClobberWriteNothingTheyShouldNot) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(2));
  write_file(dir / "in/z002", worked_example_zone(3));
  write_file(dir / "in/z003", worked_example_zone(4) + "xy");
  write_file(dir / "out/001", "an earlier conversion");
  write_file(dir / "out/002", "");
  auto before = listing(dir.path());

  run_result dry = run_batch(dir, {"--dry-run", "-p", "in/", "-f", "out/", "1-4"});
  EXPECT_EQ(dry.exit_status, 1);
  EXPECT_EQ(dry.output,
            "read in/z001 (2 stars), write out/001\n"
            "read in/z002 (3 stars), write out/002\n"
            "read in/z003 (4 stars), write out/003\n"
            "missing in/z004\n");
  EXPECT_EQ(dry.errors,
            "zoneconv: in/z003: 2 bytes after the last whole record ignored\n"
            "zoneconv: dry run, nothing written: 3 of 4 zones to convert, 9 stars; not "
            "converted: 4\n");
  EXPECT_EQ(listing(dir.path()), before);

  dry = run_batch(dir, {"-n", "--dry-run", "-q", "-p", "in/", "-f", "out/", "1-3"});
  EXPECT_EQ(dry.exit_status, 0);
  EXPECT_EQ(dry.output,
            "skipped out/001: there already\n"
            "read in/z002 (3 stars), write out/002\n"
            "read in/z003 (4 stars), write out/003\n");
  EXPECT_EQ(listing(dir.path()), before);

  run_result resumed = run_batch(dir, {"-n", "-p", "in/", "-f", "out/", "1-3"});
  EXPECT_EQ(resumed.exit_status, 0) << resumed.errors;
  before["out/002"] = worked_example_lines(3);
  before["out/003"] = worked_example_lines(4);
  EXPECT_EQ(listing(dir.path()), before);

  run_result rerun = run_batch(dir, {"--no-clobber", "-p", "in/", "-f", "out/", "1-3"});
  EXPECT_EQ(rerun.exit_status, 0);
  // A skipped zone's file is not even read.
  EXPECT_EQ(rerun.errors, "zoneconv: nothing to do: all 3 zones already converted\n");
  EXPECT_EQ(listing(dir.path()), before);
}

TEST(Batch, QuietLeavesOnlyErrorsAndWarnings) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(2) + "x");
  write_file(dir / "in/z003", worked_example_zone(3));
  run_result files = run_batch(dir, {"-q", "-p", "in/", "-f", "out/", "1-3"});
  EXPECT_EQ(files.exit_status, 1);
  EXPECT_EQ(files.output, "");
  EXPECT_EQ(files.errors,
            "zoneconv: in/z001: 1 byte after the last whole record ignored\n"
            "zoneconv: in/z002: No such file or directory\n");
  run_result records = run_batch(dir, {"-qc", "-p", "in/", "3"});
  EXPECT_EQ(records.exit_status, 0);
  EXPECT_EQ(records.output, worked_example_lines(3));
  EXPECT_EQ(records.errors, "");
}

TEST(Batch, ReportThatCannotBeMadeOrWrittenIsSaidWithStatusOne) {
  temp_directory dir;
  make_directories(dir);
  const std::string zone = worked_example_zone(2);
  write_file(dir / "in/z001", zone);
  // The zone file under names of other directories: known by its identity.
  ASSERT_EQ(link((dir / "in/z001").c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(symlink("in/z001", (dir / "soft").c_str()), 0);
  struct report_case {
    const char* report;
    std::string error;
    bool converted;
  };
  for (const report_case& c :
       {report_case{"missing/r.tsv", "missing/r.tsv: No such file or directory", false},
        report_case{"in/z001", "the report in/z001 is the listed zone file in/z001", false},
        report_case{"./in//z001", "the report ./in//z001 is the listed zone file in/z001", false},
        report_case{"hard", "the report hard is the listed zone file in/z001", false},
        report_case{"soft", "the report soft is the listed zone file in/z001", false},
        report_case{"out/001", "the report out/001 is the converted file of zone 1", false},
        report_case{"/dev/full", "/dev/full: No space left on device", true}}) {
    std::filesystem::remove(dir / "out/001");
    run_result run = run_batch(dir, {"-q", "-p", "in/", "-f", "out/", "--report", c.report, "1"});
    EXPECT_EQ(run.exit_status, 1) << c.report;
    EXPECT_EQ(run.errors, "zoneconv: " + c.error + "\n");
    EXPECT_EQ(file_exists(dir / "out/001"), c.converted) << c.report;
    EXPECT_EQ(read_file(dir / "in/z001"), zone);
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

// -c writes what the converted files would hold, zone after zone in the
// order listed (CSV under one header), and makes no file; its zones'
// lines go to standard error. FITS, whose header needs the file, is a
// usage error.
TEST(Batch, StandardOutputGetsTheConvertedFilesOneAfterAnother) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", zone_of(3, make_edge_record));
  write_file(dir / "in/z002", worked_example_zone(2));
  for (const char* format : {"text", "csv"}) {
    ASSERT_EQ(
        run_batch(dir, {"-q", "-p", "in/", "-f", "out/", "--format", format, "1,2"}).exit_status,
        0);
  }
  std::filesystem::create_directory(dir / "empty");
  run_result text =
      run_batch(dir, {"-c", "--report", "r.tsv", "-p", "in/", "-f", "empty/", "2,3,1"});
  EXPECT_EQ(text.exit_status, 1);
  // The zone lines are no reason: converted zones have none, as in a file run.
  EXPECT_EQ(read_file(dir / "r.tsv"),
            "zone\tzone_file\tconverted_file\tstars\tstatus\treason\n"
            "2\tin/z002\t-\t2\tconverted\t\n"
            "3\tin/z003\t-\t\tmissing\tin/z003: No such file or directory\n"
            "1\tin/z001\t-\t3\tconverted\t\n");
  EXPECT_EQ(text.output, read_file(dir / "out/002") + read_file(dir / "out/001"));
  EXPECT_EQ(text.errors,
            "in/z002: 2 stars\nzoneconv: in/z003: No such file or directory\nin/z001: 3 stars\n"
            "zoneconv: 2 of 3 zones converted, 5 stars; not converted: 3\n");
  // CSV of many zones is a table's, each row with its zone.
  run_result csv = run_batch(dir, {"--stdout", "--format=csv", "-p", "in/", "1,2"});
  EXPECT_EQ(csv.exit_status, 0);
  ASSERT_EQ(run_batch(dir, {"-q", "-p", "in/", "--into", "cat.csv", "1,2"}).exit_status, 0);
  EXPECT_EQ(csv.output, read_file(dir / "cat.csv"));
  EXPECT_EQ(csv.output.rfind("ZONE,F1,", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "empty"));
  // No converted file is made, so -f plays no part: a missing directory,
  // a directory without its separator.
  for (const char* fnbase : {"missing/", "out"}) {
    run_result unused = run_batch(dir, {"-qc", "-p", "in/", "-f", fnbase, "2"});
    EXPECT_EQ(unused.exit_status, 0) << fnbase << ": " << unused.errors;
    EXPECT_EQ(unused.output, read_file(dir / "out/002")) << fnbase;
  }

  run_result fits = run_batch(dir, {"-c", "--format", "fits", "-p", "in/", "1"});
  EXPECT_EQ(fits.exit_status, 2);
  EXPECT_EQ(fits.errors,
            "zoneconv: --stdout takes text or csv, not fits: a FITS file needs its file\n"
            "Try 'zoneconv --help' for more information.\n");
}

namespace {

// The CSV lines of a zone's own CSV file, each with the zone before it.
std::string with_zone_field(int zone, const std::string& zone_csv) {
  std::string lines;
  std::size_t at = zone_csv.find("\r\n") + 2;  // after the header
  while (at < zone_csv.size()) {
    std::size_t end = zone_csv.find("\r\n", at) + 2;
    lines += std::to_string(zone) + "," + zone_csv.substr(at, end - at);
    at = end;
  }
  return lines;
}

std::string catalogue_csv_header_line() {
  std::string header = "ZONE";
  for (int field = 1; field <= 23; ++field) header += ",F" + std::to_string(field);
  return header + "\r\n";
}

// A column description names the fields in every header the program
// writes: a zone's FITS and CSV files, both tables and -c; the text lines
// and the rows stay as they are.
TEST(ColumnNames, DescribedNamesReachEveryHeaderAndNothingElse) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(3));
  // Units for every field: a header a block longer than the default one.
  // No roles: no sky columns.
  std::string description = "# field name unit\n1 RAmas mas\n2 DEmas -\n";
  for (int field = 3; field <= 23; ++field) {
    description += field == 12 ? "12 PMRAc mas/yr\n"
                               : std::to_string(field) + " F" + std::to_string(field) + " ct\n";
  }
  write_file(dir / "cols.txt", description);
  const std::string names = "RAmas,DEmas,F3,F4,F5,F6,F7,F8,F9,F10,F11,PMRAc,F13";
  for (const char* format : {"text", "fits", "csv"}) {
    for (const char* out : {"out/plain", "out/named"}) {
      std::vector<std::string> arguments = {"-q", "-p", "in/", "-f", out, "--format", format, "1"};
      if (std::string(out) == "out/named")
        arguments.insert(arguments.end(), {"--columns", "cols.txt"});
      run_result run = run_batch(dir, arguments);
      ASSERT_EQ(run.exit_status, 0) << run.errors;
    }
  }
  EXPECT_EQ(read_file(dir / "out/named001"), read_file(dir / "out/plain001"));
  std::string plain_csv = read_file(dir / "out/plain001.csv");
  std::string named_csv = read_file(dir / "out/named001.csv");
  EXPECT_EQ(named_csv.substr(0, names.size() + 1), names + ",");
  EXPECT_EQ(named_csv.substr(named_csv.find('\n')), plain_csv.substr(plain_csv.find('\n')));
  EXPECT_TRUE(named_csv.substr(0, named_csv.find('\r')).ends_with(",F23")) << named_csv;

  std::string fits = read_file(dir / "out/named001.fits");
  EXPECT_EQ(fits_checksums_detail::value_of(fits, "TTYPE1").text, "RAmas");
  EXPECT_EQ(fits_checksums_detail::value_of(fits, "TUNIT1").text, "mas");
  EXPECT_EQ(fits_checksums_detail::value_of(fits, "TTYPE12").text, "PMRAc");
  EXPECT_EQ(fits_checksums_detail::value_of(fits, "TUNIT12").text, "mas/yr");
  EXPECT_EQ(fits_checksums_detail::value_of(fits, "TUNIT2").found,
            false);  // "-": no unit, not even mas
  EXPECT_EQ(fits_checksums_detail::value_of(fits, "TTYPE13").text, "F13");
  EXPECT_EQ(fits_checksums_detail::value_of(fits, "TUNIT23").text, "ct");
  fits_sums_read sums = read_fits_sums(fits);
  EXPECT_EQ(sums.faults, "");
  std::string plain_fits = read_file(dir / "out/plain001.fits");
  EXPECT_EQ(fits.substr(fits.size() - 2880), plain_fits.substr(plain_fits.size() - 2880));

  for (const char* table : {"out/cat.csv", "out/cat.fits"}) {
    run_result run =
        run_batch(dir, {"-q", "-p", "in/", "--into", table, "--columns", "cols.txt", "1"});
    ASSERT_EQ(run.exit_status, 0) << run.errors;
  }
  EXPECT_EQ(read_file(dir / "out/cat.csv").substr(0, names.size() + 6), "ZONE," + names + ",");
  std::string cat = read_file(dir / "out/cat.fits");
  EXPECT_EQ(fits_checksums_detail::value_of(cat, "TTYPE2").text, "RAmas");
  EXPECT_EQ(fits_checksums_detail::value_of(cat, "TUNIT13").text, "mas/yr");
  EXPECT_EQ(read_fits_sums(cat).faults, "");
  run_result piped =
      run_batch(dir, {"-p", "in/", "-c", "--format", "csv", "--columns", "cols.txt", "1"});
  ASSERT_EQ(piped.exit_status, 0) << piped.errors;
  EXPECT_EQ(piped.output.substr(0, names.size() + 6), "ZONE," + names + ",");
}

TEST(ColumnNames, ADescriptionThatIsWrongOrCannotBeReadIsAUsageError) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(1));
  write_file(dir / "cols.txt", "1 RAmas mas\n\n1 Again -\n");
  std::filesystem::create_directory(dir / "cols.d");
  for (const auto& [file, error] : {
           std::pair<std::string, std::string>{
               "cols.txt", "cols.txt:3: field 1 is described already, on line 1"},
           {"none.txt", "none.txt: No such file or directory"},
           {"cols.d", "cols.d: Is a directory"},
           {"/dev/zero", "/dev/zero: longer than 64 KiB, too long for a column description"},
       }) {
    run_result run =
        run_batch(dir, {"-p", "in/", "-f", "out/", "--format", "csv", "--columns", file, "1"});
    EXPECT_EQ(run.exit_status, 2) << error;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "zoneconv: " + error + "\nTry 'zoneconv --help' for more information.\n");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
  // One that may not be read, as the run's own user.
  chmod((dir / "cols.txt").c_str(), 0600);
  run_result refused = run_batch(dir, {"-p", "in/", "--columns", "cols.txt", "1"}, true);
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.errors,
            "zoneconv: cols.txt: Permission denied\nTry 'zoneconv --help' for more information.\n");
}

}  // namespace

// Zone 1 is a FIFO, the first listed and the last to end: it grows while
// read, in parts, long after the other zones are done. The table still
// holds every zone in the order listed, the FIFO's zone with what went in.
TEST(IntoTable, RowsKeepTheListedOrderWhenAZoneOnAFifoEndsLast) {
  temp_directory dir;
  make_directories(dir);
  ASSERT_EQ(mkfifo((dir / "in/z001").c_str(), 0666), 0);
  std::vector<int> listed = {1, 9, 3, 12, 2, 7, 5, 11, 4, 10, 6, 8};
  std::string list;
  for (int zone : listed) {
    list += (list.empty() ? "" : ",") + std::to_string(zone);
    if (zone == 1) continue;
    char name[16];
    (void)std::snprintf(name, sizeof name, "in/z%03d", zone);
    write_file(dir / name, zone_of(zone * 300, make_record));
  }
  pid_t child = start_program_in(
      dir, {"-j", "8", "-p", "in/", "--into", "cat.csv", "--report", "r.tsv", list});
  int writer = writer_when_read(dir / "in/z001");
  ASSERT_GE(writer, 0) << "zone 1 was never opened";
  // The table's new file, and the pieces: the other zones' done and
  // waiting for zone 1's.
  ASSERT_TRUE(comes_true([&] { return unfinished_files(dir / ".").size() == listed.size() + 1; }));
  std::string zone_1 = zone_of(5000, make_record);
  for (std::size_t at = 0; at < zone_1.size(); at += 44 * 1000) {
    std::string part = zone_1.substr(at, 44 * 1000);
    ASSERT_EQ(write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    usleep(20000);
  }
  close(writer);
  run_result run = finish_program(child, 30);
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_TRUE(unfinished_files(dir / ".").empty());

  // The same zones converted one by one, zone 1 from a plain file.
  std::filesystem::remove(dir / "in/z001");
  write_file(dir / "in/z001", zone_1);
  ASSERT_EQ(run_batch(dir, {"-q", "-p", "in/", "-f", "out/", "--format", "csv", list}).exit_status,
            0);
  std::string expected = catalogue_csv_header_line();
  std::string report = "zone\tzone_file\tconverted_file\tstars\tstatus\treason\n";
  for (int zone : listed) {
    char digits[8];
    (void)std::snprintf(digits, sizeof digits, "%03d", zone);
    expected += with_zone_field(zone, read_file(dir / "out/" + digits + ".csv"));
    int stars = zone == 1 ? 5000 : zone * 300;
    report += std::to_string(zone) + "\tin/z" + digits + "\tcat.csv\t" + std::to_string(stars) +
              "\tconverted\t\n";
  }
  EXPECT_TRUE(read_file(dir / "cat.csv") == expected) << "the table is not the zones in order";
  EXPECT_EQ(read_file(dir / "r.tsv"), report);
}

// Any listed zone that does not go in (missing, empty) stops the table:
// an earlier one stays as it was, nothing is left beside it, and the
// summary names the zones that stopped it. With --existing a zone not
// there is left out, and the table is written without it.
TEST(IntoTable, AZoneThatFailsInTheMiddleKeepsTheEarlierTable) {
  struct stop_case {
    const char* name;
    std::vector<std::string> more_arguments;
    std::string zone_2;  // "missing" for none, "directory" for one
    int status;
    std::string errors;
  };
  const stop_case cases[] = {
      {"missing",
       {},
       "missing",
       1,
       "zoneconv: in/z002: No such file or directory\n"
       "zoneconv: cat.fits not written: stopped by 2\n"},
      {"empty",
       {},
       "",
       1,
       "zoneconv: in/z002: empty zone file (no whole record)\n"
       "zoneconv: cat.fits not written: stopped by 2\n"},
      {"left out",
       {"--existing"},
       "missing",
       0,
       "zoneconv: 2 of 3 zones into cat.fits, 9 stars; not there: 2\n"},
      {"a directory, left out",
       {"--existing"},
       "directory",
       0,
       "zoneconv: 2 of 3 zones into cat.fits, 9 stars; not there: 2\n"},
  };
  // In zone order and in sky order, whose zones go into sorted runs.
  const std::vector<std::string> orders[] = {{}, {"--columns", "cols.txt", "--order", "sky"}};
  for (const std::vector<std::string>& order : orders) {
    for (const stop_case& c : cases) {
      SCOPED_TRACE(order.empty() ? "zone order" : "sky order");
      temp_directory dir;
      make_directories(dir);
      write_file(dir / "cols.txt", "1 RA_MAS mas ra\n2 DE_MAS mas dec\n");
      write_file(dir / "in/z001", worked_example_zone(4));
      write_file(dir / "in/z003", worked_example_zone(5));
      if (c.zone_2 == "directory") {
        std::filesystem::create_directory(dir / "in/z002");
      } else if (c.zone_2 != "missing") {
        write_file(dir / "in/z002", c.zone_2);
      }
      write_file(dir / "cat.fits", "an earlier table");
      std::vector<std::string> arguments = {"-j", "3", "-p", "in/", "--into", "cat.fits", "1-3"};
      arguments.insert(arguments.end(), c.more_arguments.begin(), c.more_arguments.end());
      arguments.insert(arguments.end(), order.begin(), order.end());
      run_result run = run_batch(dir, arguments);
      EXPECT_EQ(run.exit_status, c.status) << c.name;
      EXPECT_EQ(run.errors, c.errors) << c.name;
      EXPECT_TRUE(unfinished_files(dir / ".").empty()) << c.name;
      if (c.status == 0) {
        EXPECT_EQ(run.output, "in/z001 -> cat.fits: 4 stars\nin/z003 -> cat.fits: 5 stars\n");
        EXPECT_NE(read_file(dir / "cat.fits"), "an earlier table") << c.name;
      } else {
        EXPECT_EQ(run.output, "") << c.name;
        EXPECT_EQ(read_file(dir / "cat.fits"), "an earlier table") << c.name;
      }
    }
  }
}

// Mid-run, with pieces waiting behind a zone on a FIFO and the table's
// new file open: an ending signal leaves none of them and the earlier
// table; what SIGKILL leaves goes with the next run into the table. In
// sky order the zones' rows wait in a scratch file with no name: only
// the table's new file is to be seen, and nothing is left of the other.
TEST(IntoTable, ASignalMidRunLeavesNoFileAndAKilledRunsFilesGoNext) {
  struct order_case {
    const char* name;
    std::vector<std::string> arguments;
    std::size_t unfinished;  // the table's new file, and each zone's piece
  };
  const order_case orders[] = {{"zone order", {}, 5},
                               {"sky order", {"--columns", "cols.txt", "--order", "sky"}, 1}};
  for (const order_case& order : orders) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
      std::string what = std::string(order.name) + ", " + strsignal(signal_number);
      temp_directory dir;
      make_directories(dir);
      write_file(dir / "cols.txt", "1 RA_MAS mas ra\n2 DE_MAS mas dec\n");
      ASSERT_EQ(mkfifo((dir / "in/z001").c_str(), 0666), 0);
      for (const char* zone : {"in/z002", "in/z003", "in/z004"}) {
        write_file(dir / zone, worked_example_zone(3000));
      }
      write_file(dir / "cat.fits", "an earlier table");
      std::vector<std::string> arguments = {"-q", "-j", "4", "-p", "in/", "--into", "cat.fits"};
      arguments.insert(arguments.end(), order.arguments.begin(), order.arguments.end());
      arguments.emplace_back("1-4");
      pid_t child = start_program_in(dir, arguments);
      int writer = writer_when_read(dir / "in/z001");
      ASSERT_GE(writer, 0) << what;
      // The table's new file, and in zone order the pieces of zones 2 to
      // 4; in sky order their runs go on meanwhile.
      ASSERT_TRUE(comes_true([&] {
        return unfinished_files(dir / ".").size() == order.unfinished;
      })) << what;
      usleep(100000);
      kill(child, signal_number);
      run_result run = finish_program(child, 10);
      close(writer);
      EXPECT_EQ(run.signal, signal_number) << what;
      EXPECT_EQ(read_file(dir / "cat.fits"), "an earlier table") << what;
      if (signal_number != SIGKILL) {
        EXPECT_TRUE(unfinished_files(dir / ".").empty()) << what;
        continue;
      }
      EXPECT_EQ(unfinished_files(dir / ".").size(), order.unfinished) << what;
      std::filesystem::remove(dir / "in/z001");
      write_file(dir / "in/z001", worked_example_zone(2));
      arguments.erase(arguments.begin() + 1, arguments.begin() + 3);  // one job
      run_result next = run_batch(dir, arguments);
      EXPECT_EQ(next.exit_status, 0) << what << ": " << next.errors;
      EXPECT_TRUE(unfinished_files(dir / ".").empty()) << what;
    }
  }
}

// Every HDU of every FITS file the program writes, read back from the file
// (fits_checksums.h): a zone's own table, its rows ending inside a block,
// at its end and past the first output block, and the catalogue table
// with its index of zones, the rows written at their place or, when a zone
// on a FIFO gives no size to place them by, gathered from pieces.
TEST(FitsFiles, EveryHduHoldsTheSumOfItsDataAndSumsToMinusZero) {
  temp_directory dir;
  make_directories(dir);
  const int rows[] = {1, 360, 18518};
  for (int zone = 1; zone <= 3; ++zone) {
    write_file(dir / "in/z00" + std::to_string(zone),
               zone_of(rows[zone - 1], [](random_source& random, int, unsigned char* record) {
                 make_full_range_record(random, record);
               }));
  }
  run_result zones = run_batch(dir, {"-q", "-p", "in/", "-f", "out/", "--format", "fits", "1-3"});
  ASSERT_EQ(zones.exit_status, 0) << zones.errors;
  run_result table = run_batch(dir, {"-q", "-p", "in/", "--into", "out/cat.fits", "1-3"});
  ASSERT_EQ(table.exit_status, 0) << table.errors;
  ASSERT_EQ(mkfifo((dir / "in/z004").c_str(), 0666), 0);
  pid_t child = start_program_in(dir, {"-q", "-p", "in/", "--into", "out/pieces.fits", "1-4"});
  int writer = writer_when_read(dir / "in/z004");
  ASSERT_GE(writer, 0) << "zone 4 was never opened";
  const std::string zone_4 = zone_of(500, make_record);
  EXPECT_EQ(write(writer, zone_4.data(), zone_4.size()), static_cast<ssize_t>(zone_4.size()));
  close(writer);
  run_result pieces = finish_program(child);
  ASSERT_EQ(pieces.exit_status, 0) << pieces.errors;

  const std::vector<std::string> zone_hdus = {"PRIMARY", "ZONE"};
  const std::vector<std::string> table_hdus = {"PRIMARY", "CATALOGUE", "ZONES"};
  const std::pair<std::string, const std::vector<std::string>&> files[] = {
      {"out/001.fits", zone_hdus},  {"out/002.fits", zone_hdus},     {"out/003.fits", zone_hdus},
      {"out/cat.fits", table_hdus}, {"out/pieces.fits", table_hdus},
  };
  for (const auto& [name, hdus] : files) {
    fits_sums_read read = read_fits_sums(read_file(dir / name));
    EXPECT_EQ(read.hdus, hdus) << name;
    EXPECT_EQ(read.faults, "") << name;
  }
}

// A table that is a directory, and an output file that a zone file's
// dangling link points at (converting it would read the output back),
// are refused before anything is written.
TEST(IntoTable, TableThatIsADirectoryOrADanglingZoneLinksTargetIsRefused) {
  struct refusal_case {
    std::vector<std::string> arguments;
    std::string errors;
  };
  const refusal_case cases[] = {
      {{"--into", "out/", "--format", "fits", "1"},
       "zoneconv: the table out/ is a directory; no zone converted\n"},
      {{"--into", "out", "--format", "csv", "1"},
       "zoneconv: the table out is a directory; no zone converted\n"},
      {{"--into", "out/cat.fits", "1,2"},
       "zoneconv: the table out/cat.fits is the listed zone file in/z002; no zone converted\n"},
      {{"-f", "out/", "2"},
       "zoneconv: in/z002: the converted file out/002 is the zone file itself\n"
       "zoneconv: 0 of 1 zone converted, 0 stars; not converted: 2\n"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.errors);
    temp_directory dir;
    make_directories(dir);
    write_file(dir / "in/z001", worked_example_zone(2));
    const char* target = c.arguments[0] == "-f" ? "../out/002" : "../out/cat.fits";
    ASSERT_EQ(symlink(target, (dir / "in/z002").c_str()), 0);
    std::vector<std::string> arguments = {"-p", "in/"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    run_result run = run_batch(dir, arguments);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
  }
}

TEST(IntoTable, UsageErrors) {
  temp_directory dir;
  make_directories(dir);
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--into", "cat", "1"},
       "--into cat: say --format fits or csv, or end the name with .fits or .csv"},
      {{"--into", "cat.fits", "-c", "1"}, "--into writes a file, not standard output (--stdout)"},
      {{"--into", "cat.fits", "-n", "1"},
       "--into writes one table: --no-clobber has no file to leave alone"},
      {{"--into", "cat.csv", "--format", "text", "1"}, "--into takes fits or csv, not text"},
      {{"-p", "in/", "--into", "cat.fits", "--format", "csv", "1"},
       "--into cat.fits is a FITS name, not --format csv: drop --format or change the name"},
      // An empty name is no table, not per-zone files.
      {{"-p", "in/", "--into=", "1"}, "option '--into' needs a file name, not ''"},
      {{"-p", "in/", "--into", "", "1"}, "option '--into' needs a file name, not ''"},
  };
  write_file(dir / "in/z001", worked_example_zone(3));
  auto before = listing(dir.path());
  for (const auto& [arguments, error] : cases) {
    run_result run = run_batch(dir, arguments);
    EXPECT_EQ(run.exit_status, 2) << error;
    EXPECT_EQ(run.errors, "zoneconv: " + error + "\nTry 'zoneconv --help' for more information.\n");
    EXPECT_EQ(run.output, "") << error;
    EXPECT_EQ(listing(dir.path()), before) << error;
  }
  // The table named as a listed zone file, and a dry run.
  run_result refused = run_batch(dir, {"-p", "in/", "--into", "in/z001", "--format", "csv", "1"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.errors,
            "zoneconv: the table in/z001 is the listed zone file in/z001; no zone converted\n");
  EXPECT_EQ(read_file(dir / "in/z001"), worked_example_zone(3));
  run_result dry = run_batch(dir, {"-p", "in/", "--dry-run", "--into", "cat.fits", "1"});
  EXPECT_EQ(dry.output, "read in/z001 (3 stars), into cat.fits\nwrite cat.fits: 1 zone, 3 stars\n");
  EXPECT_FALSE(file_exists(dir / "cat.fits"));
}

// What a run into a table says, and where: each zone's line and the
// summary only once the table has its name, and nothing of the kind when
// the table itself cannot be written (a file size limit past its second
// zone, whose pieces each fit): its failure, once, with no zone
// converted, the earlier table kept and every zone reported failed. With
// --report - standard output holds the report alone.
TEST(IntoTable, ZoneLinesAndSummarySayOnlyAWholeTable) {
  const std::string report_header = "zone\tzone_file\tconverted_file\tstars\tstatus\treason\n";
  struct table_case {
    const char* name;
    std::vector<std::string> arguments;
    long file_size_limit;
    int status;
    std::string output;
    std::string errors;
    bool replaced;       // the earlier table by the new one
    std::string report;  // r.tsv, when asked for
  };
  const table_case cases[] = {
      {"one zone",
       {"--into", "cat.csv", "1"},
       -1,
       0,
       "in/z001 -> cat.csv: 300 stars\n",
       "zoneconv: 1 zone into cat.csv, 300 stars\n",
       true,
       ""},
      {"the report on standard output",
       {"--into", "cat.fits", "--report", "-", "1,2"},
       -1,
       0,
       report_header + "1\tin/z001\tcat.fits\t300\tconverted\t\n" +
           "2\tin/z002\tcat.fits\t300\tconverted\t\n",
       "zoneconv: all 2 zones into cat.fits, 600 stars\n",
       true,
       ""},
      {"a table past the file size limit",
       {"--into", "cat.csv", "--report", "r.tsv", "1-3"},
       64 << 10,
       1,
       "",
       "zoneconv: cat.csv: File too large; no zone converted\n",
       false,
       report_header + "1\tin/z001\tcat.csv\t\tfailed\tcat.csv not written\n" +
           "2\tin/z002\tcat.csv\t\tfailed\tcat.csv not written\n" +
           "3\tin/z003\tcat.csv\t\tfailed\tcat.csv not written\n"},
  };
  for (const table_case& c : cases) {
    temp_directory dir;
    make_directories(dir);
    write_file(dir / "in/z001", worked_example_zone(300));
    for (const char* zone : {"in/z002", "in/z003"}) {
      ASSERT_EQ(link((dir / "in/z001").c_str(), (dir / zone).c_str()), 0);
    }
    const std::string table = c.arguments[1];
    write_file(dir / table, "an earlier table");
    std::vector<std::string> arguments = {"-p", "in/"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    run_result run = run_batch(dir, arguments, false, c.file_size_limit);
    EXPECT_EQ(run.exit_status, c.status) << c.name;
    EXPECT_EQ(run.output, c.output) << c.name;
    EXPECT_EQ(run.errors, c.errors) << c.name;
    std::string written = read_file(dir / table);
    if (c.replaced) {
      EXPECT_TRUE(written.starts_with(table.ends_with(".csv") ? "ZONE,F1," : "SIMPLE  ="))
          << c.name;
    } else {
      EXPECT_EQ(written, "an earlier table") << c.name;
    }
    EXPECT_TRUE(unfinished_files(dir / ".").empty()) << c.name;
    EXPECT_EQ(file_exists(dir / "r.tsv"), !c.report.empty()) << c.name;
    if (!c.report.empty()) {
      EXPECT_EQ(read_file(dir / "r.tsv"), c.report) << c.name;
    }
  }
}

// A CSV table on a disk too small for it, a tmpfs of 256 KiB mounted
// on out/ in a mount namespace of the run's own: the full disk is said
// once, no zone named, and nothing is left there.
TEST(IntoTable, AFullDiskIsSaidOnce) {
  temp_directory dir;
  make_directories(dir);
  write_file(dir / "in/z001", worked_example_zone(300));  // about 45 KB of CSV rows
  write_file(dir / "cols.txt", "1 RA_MAS mas ra\n2 DE_MAS mas dec\n");
  for (int zone = 2; zone <= 20; ++zone) {
    char name[16];
    (void)std::snprintf(name, sizeof name, "in/z%03d", zone);
    ASSERT_EQ(link((dir / "in/z001").c_str(), (dir / name).c_str()), 0);
  }
  // CSV's pieces; in sky order, the sorted runs of the FITS rows.
  for (const std::vector<std::string>& table :
       {std::vector<std::string>{"out/cat.csv"},
        std::vector<std::string>{"out/cat.fits", "--columns", "cols.txt", "--order", "sky"}}) {
    run_options options;
    options.program = "/usr/bin/unshare";
    const std::string script =
        "mount -t tmpfs -o size=256k zoneconv-test out || exit 99; \"$0\" \"$@\"; "
        "status=$?; ls -A out > left.txt; exit $status";
    options.arguments = {"-m", "sh", "-c", script, program_path(),
                         "-j", "4",  "-p", "in/",  "--into"};
    options.arguments.insert(options.arguments.end(), table.begin(), table.end());
    options.arguments.emplace_back("1-20");
    run_result run = run_program_in(dir, options);
    if (run.exit_status == 99 || !std::filesystem::exists("/usr/bin/unshare")) {
      GTEST_SKIP() << "no tmpfs to be mounted here: " << run.errors;
    }
    EXPECT_EQ(run.exit_status, 1) << table[0];
    EXPECT_EQ(run.errors,
              "zoneconv: " + table[0] + ": No space left on device; no zone converted\n");
    EXPECT_EQ(run.output, "") << table[0];
    EXPECT_EQ(read_file(dir / "left.txt"), "") << table[0];
  }
}

// A report is refused where it would be the table, under any spelling of
// its name, there or not yet, before anything is written: an earlier
// table stays whole. With --stdout no converted file is written, and a
// report may take the name one would have.
TEST(Batch, ReportIsRefusedAsTheTableUnderAnyNameButNotAsAFileNotWritten) {
  struct report_case {
    const char* name;
    std::vector<std::string> arguments;
    bool earlier_table;
    int status;
    std::string errors;
  };
  const report_case cases[] = {
      {"the table's own name",
       {"--into", "cat.fits", "--report", "cat.fits"},
       true,
       1,
       "zoneconv: the report cat.fits is the table\n"},
      {"another spelling",
       {"--into", "cat.fits", "--report", "./cat.fits"},
       true,
       1,
       "zoneconv: the report ./cat.fits is the table\n"},
      {"a link to it",
       {"--into", "cat.fits", "--report", "link"},
       true,
       1,
       "zoneconv: the report link is the table\n"},
      {"another spelling, no table yet",
       {"--into", "out/cat.fits", "--report", "in/../out/cat.fits"},
       false,
       1,
       "zoneconv: the report in/../out/cat.fits is the table\n"},
      {"a converted file's name with --stdout",
       {"-c", "-f", "out/", "--report", "out/001"},
       false,
       0,
       "in/z001: 2 stars\nzoneconv: 1 zone converted, 2 stars\n"},
  };
  for (const report_case& c : cases) {
    temp_directory dir;
    make_directories(dir);
    write_file(dir / "in/z001", worked_example_zone(2));
    if (c.earlier_table) write_file(dir / "cat.fits", "an earlier table");
    ASSERT_EQ(symlink("cat.fits", (dir / "link").c_str()), 0);
    auto before = listing(dir.path());
    std::vector<std::string> arguments = {"-p", "in/"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.emplace_back("1");
    run_result run = run_batch(dir, arguments);
    EXPECT_EQ(run.exit_status, c.status) << c.name;
    EXPECT_EQ(run.errors, c.errors) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(run.output, worked_example_lines(2)) << c.name;
      before["out/001"] =
          "zone\tzone_file\tconverted_file\tstars\tstatus\treason\n1\tin/z001\t-\t2\tconverted\t\n";
    } else {
      EXPECT_EQ(run.output, "") << c.name;
    }
    EXPECT_EQ(listing(dir.path()), before) << c.name;
  }
}

// A name with no directory part (an empty prefix, a zone file named in
// the current directory) is placed in the current directory as any other
// name is in its own: a converted file, a report or a table that would be
// a listed zone file, or the report a converted file, is refused before
// anything is read, so that zone 7's lines are never read back as zone
// 1007, and nothing is written.
TEST(Batch, NamesInTheCurrentDirectoryAreRefusedAsNamesElsewhereAre) {
  const std::string none_converted =
      "zoneconv: z1007: No such file or directory\n"
      "zoneconv: 0 of 2 zones converted, 0 stars; not converted: 7,1007\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-p", "", "-f", "z1", "7,1007"},
       "zoneconv: z007: the converted file z1007 is the listed zone file z1007\n" + none_converted},
      {{"-p", "", "-f", "./z1", "7,1007"},
       "zoneconv: z007: the converted file ./z1007 is the listed zone file z1007\n" +
           none_converted},
      {{"-p", "in/", "-f", "z1", "7", "z1007"},
       "zoneconv: in/z007: the converted file z1007 is the listed zone file z1007\n" +
           none_converted},
      {{"-p", "", "-f", "z1", "--report", "z1007", "7"},
       "zoneconv: the report z1007 is the converted file of zone 7\n"},
      {{"-p", "in/", "-f", "", "--report", "./007", "7"},
       "zoneconv: the report ./007 is the converted file of zone 7\n"},
      {{"-p", "", "--into", "z1007", "--format", "csv", "7,1007"},
       "zoneconv: the table z1007 is the listed zone file z1007; no zone converted\n"},
  };
  for (const auto& [arguments, errors] : cases) {
    temp_directory dir;
    make_directories(dir);
    write_file(dir / "z007", worked_example_zone(2));
    write_file(dir / "in/z007", worked_example_zone(3));
    auto before = listing(dir.path());
    std::vector<std::string> with_one_job = {"-j", "1"};
    with_one_job.insert(with_one_job.end(), arguments.begin(), arguments.end());
    run_result run = run_batch(dir, with_one_job);
    EXPECT_EQ(run.exit_status, 1) << errors;
    EXPECT_EQ(run.errors, errors);
    EXPECT_EQ(run.output, "") << errors;
    EXPECT_EQ(listing(dir.path()), before) << errors;
  }
}
