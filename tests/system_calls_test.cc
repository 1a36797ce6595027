// End-to-end: the built program's calls to the system, as a preloaded
// library logs them, or cuts them short. A batch run flushes each
// converted file (or the one table of --into, and each zone's rows placed
// in it) after its last write and before it takes its name, and the
// directory after the renames, unless told not to; reads and writes that
// move fewer bytes than asked change no byte the program writes.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/fits_table.h"
#include "catalogue/star_record.h"
#include "program_runner.h"
#include "synthetic_records.h"

namespace {

// A line of the preload's log.
struct system_call {
  // read, pread, write, pwrite, copy_file_range, fdatasync, fsync,
  // sync_file_range, syncfs, rename or thread
  std::string operation;
  int descriptor = -1;
  long long asked = 0;
  long long result = 0;
  std::string name;  // the descriptor's file; a rename's old name
  // a rename's new name; the start of a standard stream's bytes; a
  // position in the file
  std::string more;
};

std::vector<system_call> read_calls(const std::string& log) {
  std::vector<system_call> calls;
  std::istringstream lines(log);
  std::string text;
  while (std::getline(lines, text)) {
    std::vector<std::string> fields;
    std::istringstream parts(text);
    std::string field;
    while (std::getline(parts, field, '\t')) fields.push_back(field);
    if (fields.size() < 5) throw std::runtime_error("log line: " + text);
    calls.push_back({fields[0], std::stoi(fields[1]), std::stoll(fields[2]), std::stoll(fields[3]),
                     fields[4], fields.size() > 5 ? fields[5] : ""});
  }
  return calls;
}

// Every read and write that asks for more than 128 bytes moves 129 to 700
// of them, so that no request of the dialogue is cut: its records are read
// one to a request and its replies 128 bytes at most.
constexpr const char* short_transfers = "ZONECONV_IO_CAP=129-700";

struct logged_run {
  run_result result;
  std::vector<system_call> calls;
};

// The run with the preload, its log kept beside the directory's files;
// cut short as well when a cap is given.
logged_run run_logged(const temp_directory& dir, run_options options, const char* cap = nullptr) {
  std::string log = dir / ".calls";
  std::filesystem::remove(log);
  options.preload = ZONECONV_SYSTEM_CALLS_PRELOAD;
  options.environment = {"ZONECONV_CALL_LOG=" + log};
  if (cap != nullptr) options.environment.emplace_back(cap);
  logged_run run;
  run.result = run_program_in(dir, options);
  run.calls = read_calls(read_file(log));
  return run;
}

// count records of several kinds, made from seed.
std::string zone_of(int count, uint64_t seed) {
  std::string bytes(static_cast<std::size_t>(count) * star_record_size, '\0');
  random_source random{seed};
  for (int number = 0; number < count; ++number) {
    auto* record = reinterpret_cast<unsigned char*>(bytes.data()) + number * star_record_size;
    if (number % 3 == 2) {
      make_full_range_record(random, record);
    } else {
      make_record(random, number, record);
    }
  }
  return bytes;
}

// The directory's path as the system names it, as in the log.
std::string real_path(const temp_directory& dir) {
  return std::filesystem::canonical(dir.path()).string();
}

bool is_write(const system_call& call) {
  return call.operation == "write" || call.operation == "pwrite" ||
         call.operation == "copy_file_range";
}

// The rename that put a new file in place under the name; calls.end() when
// none did.
std::vector<system_call>::const_iterator renamed_onto(const std::vector<system_call>& calls,
                                                      const std::string& converted) {
  return std::find_if(calls.begin(), calls.end(), [&](const system_call& call) {
    return call.operation == "rename" && call.more == converted && call.result == 0;
  });
}

// A line the program says on standard output (1) or standard error (2),
// by its start.
struct said_line {
  int descriptor;
  std::string start;
};

// How the log breaks the promise for one converted file: every write to
// the file beside it, then that file's fdatasync, then its rename onto the
// converted file's name, then an fsync of the directory, and only then
// each of the lines that say it is written. "" when kept.
std::string durability_breach(const std::vector<system_call>& calls, const std::string& converted,
                              const std::string& directory, const std::vector<said_line>& lines) {
  auto renamed = renamed_onto(calls, converted);
  if (renamed == calls.end()) return converted + ": nothing renamed onto it";
  const std::string& temporary = renamed->name;
  if (!temporary.starts_with(converted + ".zoneconv-")) {
    return converted + ": renamed from " + temporary;
  }
  auto last_write = calls.end();
  auto flushed = calls.end();
  for (auto call = calls.begin(); call != renamed; ++call) {
    if (call->name != temporary) continue;
    if (is_write(*call)) last_write = call;
    if (call->operation == "fdatasync" && call->result == 0) flushed = call;
  }
  if (last_write == calls.end()) return temporary + ": never written";
  if (flushed == calls.end()) return temporary + ": not flushed before its rename";
  if (flushed < last_write) return temporary + ": written after its flush";
  for (auto call = renamed; call != calls.end(); ++call) {
    if (is_write(*call) && call->name == converted) return converted + ": written after its rename";
  }
  auto directory_flushed = std::find_if(renamed, calls.end(), [&](const system_call& call) {
    return call.operation == "fsync" && call.name == directory && call.result == 0;
  });
  if (directory_flushed == calls.end()) return directory + ": not flushed after " + converted;
  for (const said_line& line : lines) {
    auto said = std::find_if(calls.begin(), calls.end(), [&](const system_call& call) {
      return call.operation == "write" && call.descriptor == line.descriptor &&
             call.more.starts_with(line.start);
    });
    if (said == calls.end()) return converted + ": no line " + line.start;
    if (said < directory_flushed) {
      return converted + ": " + line.start + " said before its new name was on disk";
    }
  }
  return "";
}

long count_of(const std::vector<system_call>& calls, const std::string& operation) {
  return std::count_if(calls.begin(), calls.end(),
                       [&](const system_call& call) { return call.operation == operation; });
}

struct batch_format {
  const char* option;  // for --format
  const char* suffix;  // of the converted files' names
};
constexpr batch_format file_formats[] = {{"text", ""}, {"fits", ".fits"}, {"csv", ".csv"}};

// Zones 1 to 3 of these sizes in dir/in, and dir/out for what they
// become.
constexpr int records_to_flush[] = {5000, 300, 12000};
void write_zones_to_flush(const temp_directory& dir) {
  std::filesystem::create_directory(dir / "in");
  std::filesystem::create_directory(dir / "out");
  for (int zone = 1; zone <= 3; ++zone) {
    write_file(dir / "in/z00" + std::to_string(zone), zone_of(records_to_flush[zone - 1], zone));
  }
}

TEST(SystemCalls, BatchFlushesEachFileBeforeItsRenameAndTheDirectoryBeforeItsLine) {
  temp_directory dir;
  write_zones_to_flush(dir);
  const std::string out = real_path(dir) + "/out";
  for (const batch_format& format : {file_formats[0], file_formats[1]}) {
    for (const char* jobs : {"1", "3"}) {
      SCOPED_TRACE(std::string(format.option) + " at -j " + jobs);
      run_options batch;
      batch.arguments = {"-j", jobs, "--format", format.option, "-p", "in/", "-f", "out/b", "1-3"};
      logged_run run = run_logged(dir, batch);
      ASSERT_EQ(run.result.exit_status, 0) << run.result.errors;
      for (const char* zone : {"001", "002", "003"}) {
        EXPECT_EQ(durability_breach(run.calls, out + "/b" + zone + format.suffix, out,
                                    {{1, std::string("in/z") + zone + " -> "}}),
                  "");
      }

      batch.arguments.insert(batch.arguments.begin(), "--no-sync");
      logged_run unsynced = run_logged(dir, batch);
      ASSERT_EQ(unsynced.result.exit_status, 0) << unsynced.result.errors;
      EXPECT_EQ(count_of(unsynced.calls, "rename"), 3) << "the log shows the renames";
      EXPECT_EQ(count_of(unsynced.calls, "fdatasync"), 0);
      EXPECT_EQ(count_of(unsynced.calls, "fsync"), 0);
    }
  }
}

// A zone's rows in a table, from at for size bytes.
struct file_part {
  long long at;
  long long size;
  auto operator<=>(const file_part&) const = default;
};

// How the log breaks the promise for rows written at their place in a
// table: each zone's rows, once all are written, flushed by a part flush
// of exactly them, and every part flush before the table's own. A write
// with no position (write, or -1) may fall anywhere. "" when kept.
std::string part_flush_breach(const std::vector<system_call>& calls, const std::string& table,
                              const std::vector<file_part>& zone_rows) {
  auto renamed = renamed_onto(calls, table);
  if (renamed == calls.end()) return table + ": nothing renamed onto it";
  const std::string& temporary = renamed->name;
  std::map<file_part, std::size_t> flushed;  // by part, where in the log
  std::size_t table_flushed = 0;             // the last, where in the log; 0 for none
  for (std::size_t at = 0; at < calls.size(); ++at) {
    const system_call& call = calls[at];
    if (call.name != temporary || call.result != 0) continue;
    if (call.operation == "fdatasync") table_flushed = at;
    if (call.operation != "sync_file_range") continue;
    file_part part{std::stoll(call.more), call.asked};
    if (std::find(zone_rows.begin(), zone_rows.end(), part) == zone_rows.end()) {
      return "flushed " + std::to_string(part.size) + " bytes at " + std::to_string(part.at) +
             ", no zone's rows";
    }
    if (!flushed.emplace(part, at).second) return "a zone's rows flushed twice";
  }
  for (const file_part& rows : zone_rows) {
    std::string what = "the rows at " + std::to_string(rows.at);
    auto flush = flushed.find(rows);
    if (flush == flushed.end()) return what + ": not flushed";
    for (std::size_t at = flush->second; at < calls.size(); ++at) {
      const system_call& call = calls[at];
      if (call.name != temporary || !is_write(call) || call.result <= 0) continue;
      long long start = call.more.empty() ? -1 : std::stoll(call.more);
      if (start < 0) start = rows.at;
      if (start < rows.at + rows.size && rows.at < start + call.result) {
        return what + ": written after their flush";
      }
    }
    if (table_flushed < flush->second) return what + ": flushed after the table's flush";
  }
  return "";
}

// The table that --into writes is flushed as a converted file is, and
// each zone's rows written at their place are flushed as the zone ends;
// the zones' lines and the summary wait for the table's new name to be on
// disk. In sky order too, the rows merged from their scratch file.
TEST(SystemCalls, IntoFlushesTheTableBeforeItsRenameAndTheDirectoryBeforeItsLines) {
  temp_directory dir;
  write_zones_to_flush(dir);
  write_file(dir / "cols.txt", "1 RA_MAS mas ra\n2 DE_MAS mas dec\n");
  std::vector<file_part> zone_rows;  // of a FITS table, the zone files being on disk
  long long at = static_cast<long long>(catalogue_layout_of(0).data_at);
  for (int count : records_to_flush) {
    long long size = static_cast<long long>(count) * static_cast<long long>(catalogue_row_size);
    zone_rows.push_back({at, size});
    at += size;
  }
  const std::string out = real_path(dir) + "/out";
  for (const char* format : {"fits", "csv", "sky"}) {
    for (const char* jobs : {"1", "3"}) {
      SCOPED_TRACE(std::string(format) + " at -j " + jobs);
      const bool sky = std::string(format) == "sky";
      const std::string name = std::string("out/cat.") + (sky ? "fits" : format);
      run_options into;
      into.arguments = {"-j", jobs, "-p", "in/", "--into", name, "1-3"};
      if (sky) {
        into.arguments.insert(into.arguments.end(), {"--columns", "cols.txt", "--order", "sky"});
      } else {
        into.arguments.insert(into.arguments.end(), {"--format", format});
      }
      logged_run run = run_logged(dir, into);
      ASSERT_EQ(run.result.exit_status, 0) << run.result.errors;
      const std::string table = real_path(dir) + "/" + name;
      std::vector<said_line> lines = {{2, "zoneconv: all 3 zones into " + name}};
      for (const char* zone : {"001", "002", "003"}) {
        lines.push_back({1, std::string("in/z") + zone + " -> " + name + ": "});
      }
      EXPECT_EQ(durability_breach(run.calls, table, out, lines), "");
      if (std::string(format) == "fits") {
        EXPECT_EQ(part_flush_breach(run.calls, table, zone_rows), "");
      }

      into.arguments.insert(into.arguments.begin(), "--no-sync");
      logged_run unsynced = run_logged(dir, into);
      ASSERT_EQ(unsynced.result.exit_status, 0) << unsynced.result.errors;
      EXPECT_TRUE(renamed_onto(unsynced.calls, table) != unsynced.calls.end())
          << "the log shows the rename";
      for (const char* flush : {"fdatasync", "fsync", "sync_file_range"}) {
        EXPECT_EQ(count_of(unsynced.calls, flush), 0) << flush;
      }
    }
  }
}

// The files of a directory with their bytes.
std::map<std::string, std::string> files_in(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    files[entry.path().filename().string()] = read_file(entry.path().string());
  }
  return files;
}

// The calls that moved fewer bytes than they asked for, though some.
long cut_short(const std::vector<system_call>& calls, bool (*kind)(const system_call&)) {
  return std::count_if(calls.begin(), calls.end(), [&](const system_call& call) {
    return kind(call) && call.result > 0 && call.result < call.asked;
  });
}

bool is_read(const system_call& call) {
  return call.operation == "read" || call.operation == "pread";
}

// The offsets within a record at which the reads of the zone files ended.
std::set<long long> record_offsets_cut(const std::vector<system_call>& calls) {
  std::map<std::string, long long> read_so_far;
  std::set<long long> offsets;
  for (const system_call& call : calls) {
    if (!is_read(call) || call.name.find("/in/z") == std::string::npos || call.result <= 0) {
      continue;
    }
    read_so_far[call.name] += call.result;
    offsets.insert(read_so_far[call.name] % star_record_size);
  }
  return offsets;
}

struct batch_mode {
  const char* name;
  std::vector<std::string> options;
  std::vector<const char*> jobs;
};

TEST(SystemCalls, ReadsAndWritesCutShortChangeNoByteOfTheBatch) {
  temp_directory zones;
  std::filesystem::create_directory(zones / "in");
  write_file(zones / "in/z001", zone_of(20000, 1));
  write_file(zones / "in/z002", zone_of(9000, 2) + "a part record");
  write_file(zones / "in/z003", zone_of(25000, 3));
  const std::string zone_files = real_path(zones) + "/in/";

  const batch_mode modes[] = {
      {"text", {}, {"1", "3"}},
      {"fits", {"--format", "fits"}, {"1", "3"}},
      {"csv", {"--format", "csv"}, {"1", "2"}},
      {"text to standard output", {"-c"}, {"1"}},
      {"csv to standard output", {"-c", "--format", "csv"}, {"1"}},
  };
  for (const batch_mode& mode : modes) {
    run_options batch;
    batch.arguments = mode.options;
    for (const char* argument : {"-p", zone_files.c_str(), "-f", "out/b", "1-3"}) {
      batch.arguments.emplace_back(argument);
    }
    temp_directory whole;
    std::filesystem::create_directory(whole / "out");
    run_result expected = run_program_in(whole, batch);
    ASSERT_EQ(expected.exit_status, 0) << mode.name << ": " << expected.errors;
    for (const char* jobs : mode.jobs) {
      SCOPED_TRACE(std::string(mode.name) + " at -j " + jobs);
      temp_directory cut;
      std::filesystem::create_directory(cut / "out");
      run_options capped = batch;
      capped.arguments.insert(capped.arguments.begin(), {"-j", jobs});
      logged_run run = run_logged(cut, capped, short_transfers);
      EXPECT_GT(cut_short(run.calls, is_read), 1000);
      EXPECT_GT(cut_short(run.calls, is_write), 1000);
      EXPECT_EQ(record_offsets_cut(run.calls).size(), static_cast<std::size_t>(star_record_size));

      EXPECT_EQ(run.result.exit_status, 0);
      EXPECT_EQ(run.result.errors, expected.errors);
      EXPECT_TRUE(run.result.output == expected.output) << "standard output differs";
      std::map<std::string, std::string> files = files_in(cut / "out");
      std::map<std::string, std::string> expected_files = files_in(whole / "out");
      EXPECT_EQ(files.size(), expected_files.size());
      for (const auto& [name, bytes] : expected_files) {
        EXPECT_TRUE(files[name] == bytes) << name << " differs";
      }
    }
  }
}

TEST(SystemCalls, DialogueWithTransfersCutShortReadsEachRecordWholeAndWritesTheSameBytes) {
  temp_directory zones;
  std::filesystem::create_directory(zones / "in");
  const int records[] = {2000, 700, 1500};
  for (int zone = 1; zone <= 3; ++zone) {
    write_file(zones / "in/z00" + std::to_string(zone), zone_of(records[zone - 1], zone + 10));
  }
  run_options dialogue;
  dialogue.input_bytes = real_path(zones) + "/in/\r\nqzc\r\n1\r\n2\r\n3\r\n0\r\n";
  for (auto output : {run_options::output_kind::pipe, run_options::output_kind::file}) {
    SCOPED_TRACE(output == run_options::output_kind::pipe ? "to a pipe" : "to a file");
    dialogue.output = output;
    temp_directory whole;
    run_result expected = run_program_in(whole, dialogue);
    ASSERT_EQ(expected.exit_status, 0) << expected.errors;
    ASSERT_NE(expected.output, "");

    temp_directory cut;
    logged_run run = run_logged(cut, dialogue, short_transfers);
    long whole_records = std::count_if(run.calls.begin(), run.calls.end(), [](const auto& call) {
      return is_read(call) && call.asked == star_record_size && call.result == star_record_size;
    });
    EXPECT_EQ(whole_records, records[0] + records[1] + records[2]);
    EXPECT_EQ(run.result.exit_status, 0) << run.result.errors;
    EXPECT_EQ(run.result.output, expected.output);
    for (const char* zone : {"001", "002", "003"}) {
      std::string converted = read_file(whole / "qzc" + zone);
      ASSERT_FALSE(converted.empty()) << zone;
      EXPECT_TRUE(read_file(cut / "qzc" + zone) == converted) << "qzc" << zone << " differs";
    }
  }
}

// The threads a run makes: a converter for each job, no more than there
// are zones to take them (nor, into files, than the 256 interrupt slots),
// none at one job or with --stdout, whose zones go in the order listed on
// the program's own thread; and, into a table that replaces an earlier
// one, the thread that lets go of the earlier table's cached data.
TEST(SystemCalls, ABatchMakesNoMoreConvertersThanItsZonesOrJobs) {
  struct threads_case {
    const char* name;
    std::vector<std::string> arguments;
    long zones;
    long threads;
    bool earlier_table = false;
  };
  const threads_case cases[] = {
      {"more jobs than zones", {"-j", "8", "-f", "out/"}, 3, 3},
      {"fewer jobs than zones", {"-j", "2", "-f", "out/"}, 3, 2},
      {"one zone", {"-j", "8", "-f", "out/"}, 1, 0},
      {"one job", {"-j", "1", "-f", "out/"}, 3, 0},
      {"standard output", {"-j", "8", "-c"}, 3, 0},
      {"into a table", {"-j", "8", "--into", "cat.fits"}, 3, 3},
      {"into a csv table, over an earlier one", {"-j", "8", "--into", "cat.csv"}, 3, 4, true},
      {"more jobs than interrupt slots", {"-j", "300", "-f", "out/"}, 300, 256},
  };
  for (const threads_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_directory dir;
    std::filesystem::create_directory(dir / "in");
    std::filesystem::create_directory(dir / "out");
    write_file(dir / "in/z001", zone_of(3, 1));
    for (int zone = 2; zone <= c.zones; ++zone) {
      char name[16];
      (void)std::snprintf(name, sizeof name, "in/z%03d", zone);
      std::filesystem::create_hard_link(dir / "in/z001", dir / name);
    }
    if (c.earlier_table) write_file(dir / "cat.csv", "an earlier table");
    run_options options;
    options.arguments = c.arguments;
    options.arguments.insert(options.arguments.end(),
                             {"-q", "--no-sync", "-p", "in/", "1-" + std::to_string(c.zones)});
    options.descriptor_limit = 1024;
    logged_run run = run_logged(dir, options);
    EXPECT_EQ(run.result.exit_status, 0) << run.result.errors;
    EXPECT_EQ(run.result.errors, "");
    long made = std::count_if(run.calls.begin(), run.calls.end(), [](const system_call& call) {
      return call.operation == "thread" && call.result == 0;
    });
    EXPECT_EQ(made, c.threads);
    EXPECT_EQ(count_of(run.calls, "thread"), made) << "a thread the system would not make";
  }
}

// A fault of the program itself, while it writes a zone: the files it
// holds go, the earlier converted file stays, and the fault ends it as it
// would have.
TEST(SystemCalls, AFaultOfTheProgramLeavesNoFileAndEndsItAsTheFaultWould) {
  for (bool earlier : {true, false}) {
    temp_directory dir;
    std::filesystem::create_directories(dir / "in");
    std::filesystem::create_directories(dir / "out");
    write_file(dir / "in/z001", zone_of(20000, 7));  // 2.5 MB of lines, many writes
    if (earlier) write_file(dir / "out/001", "an earlier conversion");
    run_options options;
    options.arguments = {"-q", "-p", "in/", "-f", "out/", "1"};
    options.preload = ZONECONV_SYSTEM_CALLS_PRELOAD;
    options.environment = {"ZONECONV_TRAP_AT_WRITE=3"};
    run_result run = run_program_in(dir, options);
    EXPECT_EQ(run.signal, SIGILL) << "earlier file: " << earlier << "; " << run.errors;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, earlier ? std::vector<std::string>{"001"} : std::vector<std::string>{})
        << "earlier file: " << earlier;
    if (earlier) {
      EXPECT_EQ(read_file(dir / "out/001"), "an earlier conversion");
    }
  }
}

// Memory that runs out before any zone, on the program's own thread, or in
// the middle of the run, on whichever thread allocates next, per zone and
// into a table of either kind: one line says so, the status is 1, and no
// file the run made is left: each converted file there is the earlier one
// or the whole new one, and the table is the earlier one. Memory short for
// some converters' blocks only leaves the zones to the others.
TEST(SystemCalls, MemoryRunningOutEndsTheRunInOneLineAndLeavesNoFile) {
  run_options probe;
  probe.arguments = {"--version"};
  probe.preload = ZONECONV_SYSTEM_CALLS_PRELOAD;
  probe.environment = {"ZONECONV_ALLOCATIONS=1:0"};
  temp_directory probe_dir;
  if (run_program_in(probe_dir, probe).exit_status == 0) {
    GTEST_SKIP() << "the preloaded library does not reach the program's allocations";
  }
  temp_directory zones;
  std::filesystem::create_directory(zones / "in");
  for (int zone = 1; zone <= 4; ++zone) {
    write_file(zones / "in/z00" + std::to_string(zone), zone_of(20000, zone));  // many writes
  }
  const std::string zone_files = real_path(zones) + "/in/";
  const std::string stopped = "; run ended, its unfinished files removed\n";
  struct shortage {
    const char* setting;
    int status;
    std::string errors_alone;  // patterns, at -j 1 and at -j 3
    std::string errors_on_threads;
  };
  // The blocks of a converter take two allocations of more than 100000
  // bytes; nothing else the run makes is that large.
  const shortage shortages[] = {
      {"ZONECONV_ALLOCATIONS=100000:0", 1,
       "zoneconv: out of memory while starting the conversion" + stopped,
       "zoneconv: out of memory while starting the conversion" + stopped},
      {"ZONECONV_MEMORY_GONE_AT_WRITE=3", 1,
       "zoneconv: out of memory while (converting|reporting) " + zone_files + "z00[1-4]" + stopped,
       // The first converter may write while the others start.
       "zoneconv: out of memory while ((converting|reporting) " + zone_files +
           "z00[1-4]|starting the conversion)" + stopped},
      {"ZONECONV_ALLOCATIONS=100000:2", 0, "",
       "zoneconv: 1 of 3 jobs started: Cannot allocate memory\n"},
  };
  const batch_mode modes[] = {
      {"per zone", {"-f", "out/"}, {}},
      {"into FITS", {"--into", "out/cat.fits"}, {}},
      {"into CSV", {"--into", "out/cat.csv"}, {}},
  };
  const std::map<std::string, std::string> earlier = {{"001", "an earlier conversion"},
                                                      {"003", "an earlier conversion"},
                                                      {"cat.fits", "an earlier table"},
                                                      {"cat.csv", "an earlier table"}};
  for (const batch_mode& mode : modes) {
    run_options batch;
    batch.arguments = {"-q", "--no-sync", "-p", zone_files, "1-4"};
    batch.arguments.insert(batch.arguments.end(), mode.options.begin(), mode.options.end());
    temp_directory whole;
    std::filesystem::create_directory(whole / "out");
    ASSERT_EQ(run_program_in(whole, batch).exit_status, 0) << mode.name;
    std::map<std::string, std::string> converted = files_in(whole / "out");
    for (const shortage& s : shortages) {
      for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string(mode.name) + " at -j " + jobs + " with " + s.setting);
        temp_directory dir;
        std::filesystem::create_directory(dir / "out");
        for (const auto& [name, bytes] : earlier) write_file(dir / "out/" + name, bytes);
        run_options short_of_memory = batch;
        short_of_memory.arguments.insert(short_of_memory.arguments.begin(), {"-j", jobs});
        short_of_memory.preload = ZONECONV_SYSTEM_CALLS_PRELOAD;
        short_of_memory.environment = {s.setting};
        run_result run = run_program_in(dir, short_of_memory);
        EXPECT_TRUE(run.exited) << "signal " << run.signal << ": " << run.errors;
        EXPECT_EQ(run.exit_status, s.status);
        EXPECT_TRUE(std::regex_match(
            run.errors, std::regex(*jobs == '1' ? s.errors_alone : s.errors_on_threads)))
            << run.errors;
        std::map<std::string, std::string> left = files_in(dir / "out");
        for (const auto& [name, bytes] : left) {
          auto before = earlier.find(name);
          auto after = converted.find(name);
          EXPECT_TRUE((before != earlier.end() && bytes == before->second) ||
                      (after != converted.end() && bytes == after->second))
              << name << " left, " << bytes.size() << " bytes";
        }
        for (const auto& [name, bytes] : earlier) EXPECT_EQ(left.count(name), 1u) << name;
        for (const auto& [name, bytes] : converted) {
          if (s.status == 0) {
            EXPECT_TRUE(left[name] == bytes) << name << " not converted";
          } else if (name.starts_with("cat.")) {
            EXPECT_EQ(left[name], earlier.at(name));
          }
        }
      }
    }
  }
}

}  // namespace
