#include "batch/run/batch_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/fits_table.h"
#include "catalogue/star_record.h"
#include "catalogue/worked_example.h"
#include "naming/file_names.h"
#include "platform/test_system.h"
#include "platform/windows_error_codes.h"

namespace {

std::string lines(std::initializer_list<std::string> texts) {
  std::string joined;
  for (const std::string& text : texts) joined += text + std::string(text_line_end);
  return joined;
}

TEST(BatchRun, ReportsEveryZoneInTheListedOrder) {
  test_system system;
  system.add_file("in/z003", worked_example_zone(3));
  system.add_file("in/z001", worked_example_zone(1));
  system.add_file("in/z002", "");
  batch_settings settings;
  settings.pathz = "in/";
  settings.fnbase = "out/";
  settings.zones = {3, 2, 4, 1};
  EXPECT_EQ(run_batch(system, settings), 1);
  EXPECT_EQ(system.output, lines({"in/z003 -> out/003: 3 stars", "in/z001 -> out/001: 1 star"}));
  EXPECT_EQ(system.error_output,
            lines({"zoneconv: in/z002: empty zone file (no whole record)",
                   "zoneconv: in/z004: No such file or directory",
                   "zoneconv: 2 of 4 zones converted, 4 stars; not converted: 2,4"}));
  EXPECT_EQ(system.contents("out/003"), worked_example_lines(3));
  EXPECT_EQ(system.contents("out/001"), worked_example_lines(1));
  EXPECT_FALSE(system.exists("out/002"));
}

TEST(BatchRun, StatusIsZeroWhenEveryZoneWasConvertedAndOneWhenALineIsLost) {
  test_system system;
  system.add_file("D:\\qz\\z007", worked_example_zone(2));
  batch_settings settings;
  settings.zones = {7};
  EXPECT_EQ(run_batch(system, settings), 0);
  EXPECT_EQ(system.contents("qzc007"), worked_example_lines(2));
  system.failures = {{{"write output", 2}, 232}};
  EXPECT_EQ(run_batch(system, settings), 1);
}

// What the terminal showed, in pieces: "draw" for each run of progress
// lines drawn one over the other, "erase" for the line blanked, and each
// line of text.
std::vector<std::string> terminal_pieces(const std::string& written) {
  // The system's line ends made "\n", so that a lone "\r" is a redraw.
  std::string shown;
  for (std::size_t at = 0; at < written.size();) {
    if (written.compare(at, text_line_end.size(), text_line_end) == 0) {
      shown += '\n';
      at += text_line_end.size();
    } else {
      shown += written[at++];
    }
  }
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (at < shown.size()) {
    std::size_t end = shown.find_first_of(shown[at] == '\r' ? "\r\n" : "\n", at + 1);
    if (end == std::string::npos) end = shown.size();
    std::string piece = shown.substr(at, end - at);
    if (piece[0] != '\r') {
      pieces.push_back(piece);
      at = end + 1;
    } else if (piece.find_first_not_of(' ', 1) == std::string::npos && end < shown.size() &&
               shown[end] == '\r') {
      pieces.emplace_back("erase");
      at = end + 1;
    } else {
      if (pieces.empty() || pieces.back() != "draw") pieces.emplace_back("draw");
      at = end;
    }
  }
  return pieces;
}

// The progress display stays on the terminal until the run ends: blanked
// only for a line about to be written to that terminal, and drawn again
// at once after it, so that it is there while the last zone is read.
TEST(BatchRun, ProgressStaysOnTheTerminalButForLinesWrittenToIt) {
  struct terminal_case {
    const char* name;
    bool output_on_terminal;
    std::string into;
    std::vector<std::string> shown;
  };
  const std::string failure = "zoneconv: in/z002: No such file or directory";
  const std::string warning = "zoneconv: in/z003: 2 bytes after the last whole record ignored";
  const terminal_case cases[] = {
      {"output to a file",
       false,
       "",
       {"draw", "erase", failure, "draw", "erase", warning, "draw", "erase",
        "zoneconv: 2 of 3 zones converted, 5 stars; not converted: 2"}},
      {"output on the terminal",
       true,
       "",
       {"draw", "erase", "in/z001 -> out/001: 3 stars", "draw", "erase", failure, "draw", "erase",
        "in/z003 -> out/003: 2 stars", warning, "draw", "erase",
        "zoneconv: 2 of 3 zones converted, 5 stars; not converted: 2"}},
      {"into a table",
       true,
       "cat.fits",
       {"draw", "erase", failure, "draw", "erase", warning, "draw", "erase",
        "zoneconv: cat.fits not written: stopped by 2"}},
  };
  for (const terminal_case& c : cases) {
    test_system system;
    system.error_is_terminal = true;
    system.output_is_terminal = c.output_on_terminal;
    system.add_file("in/z001", worked_example_zone(3));
    system.add_file("in/z003", worked_example_zone(2) + "xy");
    std::vector<std::string> shown_as_the_last_zone_is_read;
    system.before_operation = [&](test_system& self, const test_system::operation_key& key) {
      if (key == test_system::operation_key{"read file in/z003", 1}) {
        shown_as_the_last_zone_is_read = terminal_pieces(self.terminal);
      }
    };
    batch_settings settings;
    settings.pathz = "in/";
    settings.fnbase = "out/";
    settings.zones = {1, 2, 3};
    if (!c.into.empty()) {
      settings.into = c.into;
      settings.format = output_format::fits;
      settings.fnbase = "";
    }
    (void)run_batch(system, settings);
    EXPECT_EQ(terminal_pieces(system.terminal), c.shown) << c.name;
    ASSERT_FALSE(shown_as_the_last_zone_is_read.empty()) << c.name;
    EXPECT_EQ(shown_as_the_last_zone_is_read.back(), "draw") << c.name;
  }
}

// A list none of whose zone files is there is one line; when its zones
// were read through -p, with how to give it.
TEST(BatchRun, NoneOfTheZoneFilesThereSaysHowToGiveTheirDirectory) {
  struct none_case {
    std::string pathz;
    std::vector<std::string> zone_files;  // listed by name; else zones 1 and 2
    std::string hint;
  };
  const std::string give = "; give the zone files' directory with -p DIR/";
  const none_case cases[] = {
      {"D:\\qz\\", {}, give},
      {"zones/", {}, give},
      {"zones/z", {}, give + ", without the z, which is added (-p zones/ reads zones/z001)"},
      {"z", {}, give + ", without the z, which is added (-p '' reads z001)"},
      // Zone files by name owe nothing to -p.
      {"zones/", {"a/z001", "a/z002"}, ""},
  };
  for (const none_case& c : cases) {
    test_system system;
    system.add_file("zones/z001.dat", "");
    batch_settings settings;
    settings.pathz = c.pathz;
    settings.zones = {1, 2};
    settings.zone_files = c.zone_files;
    std::vector<std::string> names = c.zone_files;
    if (names.empty()) names = {zone_file_name(c.pathz, 1), zone_file_name(c.pathz, 2)};
    EXPECT_EQ(run_batch(system, settings), 1) << c.pathz;
    EXPECT_EQ(system.error_output,
              lines({"zoneconv: none of the 2 listed zone files is there (" + names[0] + " ... " +
                     names[1] + "); no zone converted" + c.hint}))
        << c.pathz;
    EXPECT_EQ(system.output, "") << c.pathz;
  }
}

// A directory that refuses a file to be made in it ends the run: said
// once, for every zone it stopped, with the summary only when zones were
// converted before; a refusal that may be the file's alone stays the
// zone's.
TEST(BatchRun, ADirectoryThatRefusesItsFilesStopsTheRunOnce) {
  const std::string denied = "out/: Permission denied (the directory of the converted files)";
  struct stop_case {
    const char* name;
    std::string failing;  // refused with access denied, the first time
    bool converted_file_there;
    bool read_only;  // out/002, there
    std::vector<std::string> errors;
    std::vector<std::string> output;
  };
  const stop_case cases[] = {
      {"the name of the first zone refused",
       "claim out/001",
       false,
       false,
       {"zoneconv: " + denied + "; no zone converted"},
       {}},
      {"the new file beside the first refused",
       "create beside out/001",
       true,
       false,
       {"zoneconv: " + denied + "; no zone converted"},
       {}},
      {"the directory refused after a zone converted",
       "claim out/002",
       false,
       false,
       {"zoneconv: " + denied, "zoneconv: 1 of 3 zones converted, 1 star; not converted: 2,3"},
       {"in/z001 -> out/001: 1 star"}},
      {"a converted file there that may not be written",
       "",
       false,
       true,
       {"zoneconv: out/002: Permission denied",
        "zoneconv: 2 of 3 zones converted, 4 stars; not converted: 2"},
       {"in/z001 -> out/001: 1 star", "in/z003 -> out/003: 3 stars"}},
  };
  for (const stop_case& c : cases) {
    test_system system;
    for (int zone = 1; zone <= 3; ++zone) {
      system.add_file(zone_file_name("in/", zone), worked_example_zone(zone));
    }
    if (c.converted_file_there) system.add_file("out/001", "an earlier conversion");
    if (c.read_only) system.add_file("out/002", "an earlier conversion").read_only = true;
    if (!c.failing.empty()) system.failures[{c.failing, 1}] = error_access_denied;
    batch_settings settings;
    settings.pathz = "in/";
    settings.fnbase = "out/";
    settings.report = "r.tsv";
    settings.jobs = 1;
    settings.zones = {1, 2, 3};
    EXPECT_EQ(run_batch(system, settings), 1) << c.name;
    std::string errors;
    for (const std::string& line : c.errors) errors += lines({line});
    std::string output;
    for (const std::string& line : c.output) output += lines({line});
    EXPECT_EQ(system.error_output, errors) << c.name;
    EXPECT_EQ(system.output, output) << c.name;
    // The zones it stopped are failed for it in the report; no zone after
    // it was tried.
    if (c.read_only) continue;
    std::string report = system.contents("r.tsv");
    EXPECT_NE(report.find(lines({"3\tin/z003\tout/003\t\tfailed\t" + denied})), std::string::npos)
        << c.name << ": " << report;
    EXPECT_EQ(std::count(system.log.begin(), system.log.end(), "open in/z003"), 0) << c.name;
    EXPECT_FALSE(system.exists("out/003")) << c.name;
  }
}

// A CSV table whose disk is full, for a zone's piece or for the table as
// a piece is appended, is said once, and no zone is converted after it:
// no table, the earlier one kept, every zone failed in the report,
// nothing left beside it or open.
TEST(BatchRun, IntoATableOnAFullDiskSaysItOnceAndConvertsNoMore) {
  struct full_case {
    const char* name;
    int jobs;
    bool when_appended;  // else each piece's first write
  };
  for (const full_case& c :
       {full_case{"pieces, one job", 1, false}, full_case{"pieces, three jobs", 3, false},
        full_case{"appending, one job", 1, true}}) {
    test_system system;
    system.add_file("cat.csv", "an earlier table");
    for (int zone = 1; zone <= 6; ++zone) {
      system.add_file(zone_file_name("in/", zone), worked_example_zone(zone));
    }
    // The table's new file is cat.csv.zoneconv-1, made first; the pieces
    // come after it.
    for (int piece = 2; piece <= 8; ++piece) {
      std::string name = "cat.csv.zoneconv-" + std::to_string(piece);
      system.failures[{
          c.when_appended ? "copy file " + name + " to cat.csv.zoneconv-1" : "write file " + name,
          1}] = error_disk_full;
    }
    batch_settings settings;
    settings.pathz = "in/";
    settings.into = "cat.csv";
    settings.format = output_format::csv;
    settings.report = "r.tsv";
    settings.jobs = c.jobs;
    settings.zones = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(run_batch(system, settings), 1) << c.name;
    EXPECT_EQ(system.error_output,
              lines({"zoneconv: cat.csv: No space left on device; no zone converted"}))
        << c.name;
    EXPECT_EQ(system.output, "") << c.name;
    EXPECT_EQ(system.contents("cat.csv"), "an earlier table") << c.name;
    std::string report = system.contents("r.tsv");
    for (int zone = 1; zone <= 6; ++zone) {
      std::string row = lines({std::to_string(zone) + "\tin/z00" + std::to_string(zone) +
                               "\tcat.csv\t\tfailed\tcat.csv not written"});
      EXPECT_NE(report.find(row), std::string::npos) << c.name << ": " << report;
    }
    // The zones after the first few were never read.
    EXPECT_EQ(std::count(system.log.begin(), system.log.end(), "open in/z006"), 0) << c.name;
    EXPECT_EQ(system.files.size(), 8u) << c.name;  // the zone files, the table and the report
    EXPECT_EQ(system.open_files(), 0) << c.name;
  }
}

// Four converters on threads of their own, calling the system at once,
// give the files and the report of one. Many small zones bring their calls
// close together.
TEST(BatchRun, SeveralJobsConvertAndReportAsOneDoes) {
  batch_settings settings;
  settings.pathz = "in/";
  settings.fnbase = "out/";
  for (int32_t zone = 1; zone <= 65; ++zone) settings.zones.push_back(zone);
  std::string output;
  std::string error_output;
  for (int jobs : {1, 4}) {
    test_system system;
    for (int32_t zone = 1; zone <= 64; ++zone) {
      system.add_file(zone_file_name("in/", zone), worked_example_zone(zone * 10));
    }
    system.add_file(zone_file_name("in/", 65), "");
    settings.jobs = jobs;
    EXPECT_EQ(run_batch(system, settings), 1) << jobs;
    for (int32_t zone = 1; zone <= 64; ++zone) {
      EXPECT_EQ(system.contents(converted_file_name("out/", zone)), worked_example_lines(zone * 10))
          << jobs;
    }
    if (jobs == 1) {
      output = system.output;
      error_output = system.error_output;
    }
    EXPECT_EQ(system.output, output) << jobs;
    EXPECT_EQ(system.error_output, error_output) << jobs;
    EXPECT_EQ(system.open_files(), 0) << jobs;
  }
}

// Each zone's new name is on disk, with its directory's entries, before
// its line says it is converted; a zone whose directory could not be
// flushed is not converted.
TEST(BatchRun, EachNewNameIsFlushedBeforeItsZonesLine) {
  struct flush_case {
    bool no_sync;
    bool second_flush_fails;
    std::vector<std::string> expected;
  };
  const std::string flush = "flush directory out/";
  const flush_case cases[] = {
      {false,
       false,
       {"replace out/001", flush, "write output", "replace out/002", flush, "write output",
        "replace out/003", flush, "write output"}},
      {true,
       false,
       {"replace out/001", "write output", "replace out/002", "write output", "replace out/003",
        "write output"}},
      {false,
       true,
       {"replace out/001", flush, "write output", "replace out/002", flush, "replace out/003",
        flush, "write output"}},
  };
  for (const flush_case& c : cases) {
    SCOPED_TRACE(std::string(c.no_sync ? "--no-sync" : "flushed") +
                 (c.second_flush_fails ? ", the second flush failing" : ""));
    test_system system;
    for (const char* zone : {"in/z001", "in/z002", "in/z003"}) {
      system.add_file(zone, worked_example_zone(1));
    }
    if (c.second_flush_fails) system.failures[{flush, 2}] = error_io_device;
    batch_settings settings;
    settings.pathz = "in/";
    settings.fnbase = "out/";
    settings.no_sync = c.no_sync;
    settings.jobs = 1;
    settings.zones = {1, 2, 3};
    EXPECT_EQ(run_batch(system, settings), c.second_flush_fails ? 1 : 0);
    std::vector<std::string> renames_flushes_and_lines;
    for (const std::string& operation : system.log) {
      if (operation.starts_with("replace") || operation.starts_with("flush directory") ||
          operation == "write output") {
        renames_flushes_and_lines.push_back(operation);
      }
    }
    EXPECT_EQ(renames_flushes_and_lines, c.expected);
    if (c.second_flush_fails) {
      EXPECT_EQ(system.error_output,
                lines({"zoneconv: out/: Input/output error (out/002 written, but its new name "
                       "may not be on disk yet)",
                       "zoneconv: 2 of 3 zones converted, 2 stars, 1 written but its new name "
                       "may not be on disk yet; to convert again: 2"}));
    }
  }
}

// After the rename, a directory flush that fails leaves the zone (or the
// table and its zones) written but to convert again, in its line, the
// summary and the report; one refused for want of access is made up for
// by the file system's flush, and fails the same way only if that fails too.
TEST(BatchRun, ANewNameTheDirectoryFlushMayNotHaveKeptIsWrittenAndToConvertAgain) {
  struct failing_flush {
    std::string operation;
    int occurrence;
    int32_t code;
  };
  struct unflushed_case {
    const char* name;
    bool into;
    std::vector<failing_flush> failing;
    long status;
    std::vector<std::string> errors;
    std::vector<std::string> report_statuses;  // zone 1's, zone 2's
    long file_system_flushes;
  };
  const std::string out = "flush directory out/";
  const std::string o2 = "flush directory o2/";
  const std::string unflushed_001 =
      "zoneconv: out/: Input/output error (out/001 written, but its new name may not be on disk "
      "yet)";
  const std::string unflushed_table =
      "zoneconv: o2/: Input/output error (o2/cat.csv written, but its new name may not be on "
      "disk yet)";
  const std::string table_summary_unflushed =
      "zoneconv: all 2 zones into o2/cat.csv, 3 stars, but its new name may not be on disk yet; "
      "to convert again: 1,2";
  const unflushed_case cases[] = {
      {"per zone, both flushes failing",
       false,
       {{out, 1, error_io_device}, {out, 2, error_io_device}},
       1,
       {unflushed_001,
        "zoneconv: out/: Input/output error (out/002 written, but its new name may not be on "
        "disk yet)",
        "zoneconv: 0 of 2 zones converted, 0 stars, 2 written but their new names may not be on "
        "disk yet; to convert again: 1,2"},
       {"unflushed", "unflushed"},
       0},
      {"per zone, refused for want of access: the file system's flush instead",
       false,
       {{out, 1, error_access_denied}, {out, 2, error_access_denied}},
       0,
       {"zoneconv: all 2 zones converted, 3 stars"},
       {"converted", "converted"},
       2},
      {"per zone, the file system's flush failing too",
       false,
       {{out, 1, error_access_denied}, {"flush file system out/001", 1, error_io_device}},
       1,
       {unflushed_001,
        "zoneconv: 1 of 2 zones converted, 2 stars, 1 written but its new name may not be on "
        "disk yet; to convert again: 1"},
       {"unflushed", "converted"},
       1},
      {"into a table, its flush failing",
       true,
       {{o2, 1, error_io_device}},
       1,
       {unflushed_table, table_summary_unflushed},
       {"unflushed", "unflushed"},
       0},
      {"into a table, refused for want of access: the file system's flush instead",
       true,
       {{o2, 1, error_access_denied}},
       0,
       {"zoneconv: all 2 zones into o2/cat.csv, 3 stars"},
       {"converted", "converted"},
       1},
      {"into a table, the file system's flush failing too",
       true,
       {{o2, 1, error_access_denied}, {"flush file system o2/cat.csv", 1, error_io_device}},
       1,
       {unflushed_table, table_summary_unflushed},
       {"unflushed", "unflushed"},
       1},
  };
  for (const unflushed_case& c : cases) {
    SCOPED_TRACE(c.name);
    test_system system;
    system.add_file("in/z001", worked_example_zone(1));
    system.add_file("in/z002", worked_example_zone(2));
    system.add_file("out/001", "an earlier conversion");
    system.add_file("o2/cat.csv", "an earlier table");
    for (const failing_flush& f : c.failing) system.failures[{f.operation, f.occurrence}] = f.code;
    batch_settings settings;
    settings.pathz = "in/";
    settings.fnbase = "out/";
    if (c.into) settings.into = "o2/cat.csv";
    settings.format = c.into ? output_format::csv : output_format::text;
    settings.report = "report.tsv";
    settings.zones = {1, 2};
    EXPECT_EQ(run_batch(system, settings), c.status);
    std::string errors;
    for (const std::string& line : c.errors) errors += lines({line});
    EXPECT_EQ(system.error_output, errors);
    // Written, whatever the flush: the new files have the names.
    if (c.into) {
      EXPECT_TRUE(system.contents("o2/cat.csv").starts_with("ZONE,F1,"));
    } else {
      EXPECT_EQ(system.contents("out/001"), worked_example_lines(1));
      EXPECT_EQ(system.contents("out/002"), worked_example_lines(2));
    }
    // Each zone's line of the report: its stars, since written, and its status.
    std::string report = system.contents("report.tsv");
    std::vector<std::string> statuses;
    for (const char* zone : {"\n1\t", "\n2\t"}) {
      std::size_t start = report.find(zone);
      ASSERT_NE(start, std::string::npos) << report;
      std::string line = report.substr(start + 1, report.find('\n', start + 1) - start - 1);
      if (line.ends_with('\r')) line.pop_back();  // the system's line end
      std::vector<std::string> fields;
      for (std::size_t at = 0, tab; at <= line.size(); at = tab + 1) {
        tab = std::min(line.find('\t', at), line.size());
        fields.push_back(line.substr(at, tab - at));
      }
      ASSERT_EQ(fields.size(), 6u) << line;
      EXPECT_EQ(fields[3], zone[1] == '1' ? "1" : "2") << line;
      statuses.push_back(fields[4]);
      if (fields[4] == "unflushed") {
        EXPECT_TRUE(fields[5].ends_with("written, but its new name may not be on disk yet)"))
            << line;
      }
    }
    EXPECT_EQ(statuses, c.report_statuses);
    EXPECT_EQ(std::count_if(system.log.begin(), system.log.end(),
                            [](const std::string& operation) {
                              return operation.starts_with("flush file system");
                            }),
              c.file_system_flushes);
  }
}

// A new file beside qzc002 is refused for lack of descriptors while zone 1's
// file is open, or always. With two jobs, that new file is asked for once
// zone 1 is open, and zone 1 is read once it has been refused and a
// moment more, so that the refusal, and any next request that does not
// wait for zone 1's end, comes while zone 1's files are open.
struct shared_test_system : test_system {
  std::mutex lock;
  std::condition_variable asked;
  bool two_jobs = false;
  bool always_short = false;
  file_id zone_1 = no_file;
  bool zone_1_opened = false;
  int refusals = 0;

  opened_file open_for_reading(const std::string& name) override {
    std::lock_guard<std::mutex> hold(lock);
    opened_file opened = test_system::open_for_reading(name);
    if (name == "z001") {
      zone_1 = opened.value.handle;
      zone_1_opened = true;
      asked.notify_all();
    }
    return opened;
  }
  system_error close_file(file_id id) override {
    std::lock_guard<std::mutex> hold(lock);
    if (id == zone_1) zone_1 = no_file;
    return test_system::close_file(id);
  }
  transfer read_file(file_id id, void* buffer, int32_t size) override {
    std::unique_lock<std::mutex> hold(lock);
    if (id == zone_1 && two_jobs) {
      asked.wait_for(hold, std::chrono::seconds(5), [this] { return refusals > 0; });
      asked.wait_for(hold, std::chrono::milliseconds(200), [this] { return refusals > 1; });
    }
    return test_system::read_file(id, buffer, size);
  }
  opened_file create_exclusive(file_id directory, const std::string& name, file_id like) override {
    std::unique_lock<std::mutex> hold(lock);
    bool beside_qzc002 = name.starts_with("qzc002.");
    if (beside_qzc002 && two_jobs) {
      asked.wait_for(hold, std::chrono::seconds(5), [this] { return zone_1_opened; });
    }
    if (beside_qzc002 && (always_short || zone_1 != no_file)) {
      ++refusals;
      asked.notify_all();
      opened_file refused;
      refused.error = error_of(error_too_many_open_files);
      return refused;
    }
    return test_system::create_exclusive(directory, name, like);
  }
};

TEST(BatchRun, ZoneShortOfDescriptorsWhileAnotherHoldsThemIsConvertedAgainAlone) {
  // Short of them alone too, the zone fails; and with one job, where
  // nothing else holds any.
  struct short_case {
    int jobs;
    bool always_short;
    int status;
  };
  for (short_case c : {short_case{2, false, 0}, short_case{2, true, 1}, short_case{1, true, 1}}) {
    shared_test_system system;
    for (const char* zone : {"z001", "z002", "z003"}) system.add_file(zone, worked_example_zone(2));
    system.two_jobs = c.jobs == 2;
    system.always_short = c.always_short;
    batch_settings settings;
    settings.pathz = "";
    settings.quiet = true;
    settings.jobs = c.jobs;
    settings.zones = {1, 2, 3};
    EXPECT_EQ(run_batch(system, settings), c.status) << c.jobs << " " << c.always_short;
    EXPECT_EQ(system.contents("qzc001"), worked_example_lines(2));
    EXPECT_EQ(system.contents("qzc003"), worked_example_lines(2));
    if (c.status == 0) {
      EXPECT_EQ(system.contents("qzc002"), worked_example_lines(2));
      EXPECT_EQ(system.error_output, "");
    } else {
      EXPECT_FALSE(system.exists("qzc002"));
      EXPECT_EQ(system.error_output, lines({"zoneconv: qzc002: Too many open files"}));
    }
  }
}

// A system whose closes on threads of the run's own (the closers') wait
// until every zone's new file has its name, so that the replaced files
// pile up for the closers; it counts the files open at once.
struct slow_closing_system : test_system {
  const std::thread::id run_thread = std::this_thread::get_id();
  std::mutex lock;
  std::condition_variable replaced;
  int replacements = 0;
  int replacements_to_wait_for = 0;
  int open_when_counted = 0;
  int most_open = 0;

  int spare_descriptors() override {
    open_when_counted = open_files();
    return test_system::spare_descriptors();
  }
  system_error replace_held(file_id directory, const std::string& from, file_id from_file,
                            name_holding& held, const std::string& to,
                            bool write_through) override {
    system_error error =
        test_system::replace_held(directory, from, from_file, held, to, write_through);
    std::lock_guard<std::mutex> hold(lock);
    ++replacements;
    replaced.notify_all();
    return error;
  }
  system_error close_file(file_id id) override {
    if (std::this_thread::get_id() != run_thread) {
      std::unique_lock<std::mutex> hold(lock);
      // Bounded, so that a run that waits for its closers cannot hang here.
      replaced.wait_for(hold, std::chrono::seconds(2),
                        [this] { return replacements >= replacements_to_wait_for; });
    }
    return test_system::close_file(id);
  }
  void count_open() {
    std::lock_guard<std::mutex> hold(lock);
    most_open = std::max(most_open, open_files());
  }
};

// The replaced files waiting for the closers hold descriptors: no more of
// them wait than the spare descriptors leave beside the converter's.
TEST(BatchRun, ReplacedFilesWaitingToBeClosedStayWithinTheSpareDescriptors) {
  for (int spare : {3, 5, 8}) {
    SCOPED_TRACE(std::to_string(spare) + " spare descriptors");
    slow_closing_system system;
    const int zones = 6;
    system.replacements_to_wait_for = zones;
    system.spare = spare;
    system.before_operation = [&system](test_system& /*s*/,
                                        const test_system::operation_key& /*operation*/) {
      system.count_open();
    };
    batch_settings settings;
    settings.pathz = "";
    settings.quiet = true;
    settings.jobs = 1;
    for (int zone = 1; zone <= zones; ++zone) {
      system.add_file(zone_file_name("", zone), worked_example_zone(1));
      system.add_file(converted_file_name(settings.fnbase, zone), "an earlier conversion");
      settings.zones.push_back(zone);
    }
    EXPECT_EQ(run_batch(system, settings), 0);
    EXPECT_EQ(system.contents(converted_file_name(settings.fnbase, zones)),
              worked_example_lines(1));
    EXPECT_EQ(system.open_files(), 0);
    EXPECT_LE(system.most_open, system.open_when_counted + spare);
    // Where there is room, one does wait: the closer is used at all.
    if (spare > 3) {
      EXPECT_GT(system.most_open, system.open_when_counted + 3);
    }
  }
}

// A zone short of descriptors while the file another zone replaced waits
// for its closer is converted again alone once that file is closed.
struct short_while_replaced_waits : test_system {
  const std::thread::id run_thread = std::this_thread::get_id();
  std::mutex lock;
  std::condition_variable refused;
  file_id earlier_qzc001 = no_file;
  int refusals = 0;

  name_hold hold_name(file_id directory, const std::string& name) override {
    name_hold held = test_system::hold_name(directory, name);
    std::lock_guard<std::mutex> hold(lock);
    if (name == "qzc001") earlier_qzc001 = held.value.handle;
    return held;
  }
  opened_file create_exclusive(file_id directory, const std::string& name, file_id like) override {
    {
      std::lock_guard<std::mutex> hold(lock);
      if (name.starts_with("qzc002.") && earlier_qzc001 != no_file) {
        ++refusals;
        refused.notify_all();
        opened_file short_of_descriptors;
        short_of_descriptors.error = error_of(error_too_many_open_files);
        return short_of_descriptors;
      }
    }
    return test_system::create_exclusive(directory, name, like);
  }
  system_error close_file(file_id id) override {
    std::unique_lock<std::mutex> hold(lock);
    if (id == earlier_qzc001) {
      // The closer is slow: a second try that did not wait for it is
      // refused first.
      if (std::this_thread::get_id() != run_thread) {
        refused.wait_for(hold, std::chrono::milliseconds(500), [this] { return refusals >= 2; });
      }
      earlier_qzc001 = no_file;
    }
    hold.unlock();
    return test_system::close_file(id);
  }
};

TEST(BatchRun, ZoneShortOfDescriptorsWaitsForTheReplacedFilesToBeClosed) {
  short_while_replaced_waits system;
  system.add_file("z001", worked_example_zone(1));
  system.add_file("z002", worked_example_zone(2));
  system.add_file("qzc001", "an earlier conversion");
  batch_settings settings;
  settings.pathz = "";
  settings.quiet = true;
  settings.jobs = 2;
  settings.zones = {1, 2};
  EXPECT_EQ(run_batch(system, settings), 0) << system.error_output;
  EXPECT_EQ(system.contents("qzc001"), worked_example_lines(1));
  EXPECT_EQ(system.contents("qzc002"), worked_example_lines(2));
  EXPECT_EQ(system.refusals, 1);
}

// The zones' rows of a FITS table of many zones, each in the rows of its
// own FITS file, with its zone before them; and what the table would be.
std::string expected_catalogue(const std::vector<std::pair<int32_t, int>>& zones) {
  test_system alone;
  batch_settings settings;
  settings.pathz = "in/";
  settings.fnbase = "out/";
  settings.format = output_format::fits;
  settings.quiet = true;
  std::string data;
  std::vector<zone_index_entry> index;
  uint64_t rows = 0;
  for (auto [zone, records] : zones) {
    alone.add_file(zone_file_name("in/", zone), worked_example_zone(records));
    settings.zones = {zone};
    EXPECT_EQ(run_batch(alone, settings), 0);
    std::string file = alone.contents(converted_file_name("out/", zone) + ".fits");
    std::size_t at = fits_primary_header().size() + fits_table_header(0, 0, 0).size();
    for (int row = 0; row < records; ++row, at += fits_row_size) {
      const unsigned char big_endian[4] = {0, 0, static_cast<unsigned char>(zone >> 8),
                                           static_cast<unsigned char>(zone)};
      data.append(reinterpret_cast<const char*>(big_endian), 4);
      data += file.substr(at, fits_row_size);
    }
    index.push_back({zone, rows + 1, static_cast<uint64_t>(records), zone_file_name("in/", zone),
                     static_cast<uint64_t>(records) * star_record_size});
    rows += static_cast<uint64_t>(records);
  }
  fits_checksum sum;
  sum.add(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  std::string table = fits_primary_header() + fits_catalogue_header(rows, sum.value()) + data;
  table.resize(catalogue_layout_of(rows).index_at, '\0');
  return table + fits_zone_index(index);
}

// Zone files whose sizes are known at the start: each zone's rows written
// at their place in the table by the converters, no piece copied, and
// only what each zone file held at the start read. A zone that grows
// while read goes in as it was; one that shrinks stops the table. The
// whole table's space is taken at the start, and each zone's rows are
// flushed by its converter (unless --no-sync), before the table's flush;
// a failure there stops the table. The system is asked to let go of the
// earlier table's cached data before the rename.
TEST(BatchRun, IntoAFitsTableEachZoneGoesToItsPlaceAsItWasAtTheStart) {
  struct place_case {
    const char* name;
    std::string zone_2_before_read;  // "" as it is; else appended, or "shrink"
    std::string errors;
    int jobs;
    int status;
    bool no_sync = false;
    bool earlier_table = true;
    struct {
      std::string operation;  // none when empty
      int occurrence = 0;
      int32_t code = 0;
    } failing{};
  };
  const std::string table = expected_catalogue({{1, 4}, {2, 7}, {3, 5}, {4, 3}});
  const std::string done = lines({"zoneconv: all 4 zones into cat.fits, 19 stars"});
  const place_case cases[] = {
      {"alone", "", done, 1, 0},
      {"at once", "", done, 4, 0},
      {"grows", worked_example_zone(3) + "xy", done, 4, 0},
      {"shrinks", "shrink",
       lines({"zoneconv: in/z002: shorter than when the run began (308 bytes, 88 now)",
              "zoneconv: cat.fits not written: stopped by 2"}),
       4, 1},
      {"not flushed", "", done, 4, 0, true},
      {"a part's flush fails",
       "",
       lines({"zoneconv: cat.fits: Input/output error",
              "zoneconv: cat.fits not written: stopped by 2"}),
       1,
       1,
       false,
       true,
       {"flush part cat.fits.zoneconv-1", 2, error_io_device}},
      {"a part's rows fail",
       "",
       lines({"zoneconv: cat.fits: Input/output error",
              "zoneconv: cat.fits not written: stopped by 2"}),
       1,
       1,
       false,
       true,
       {"write file at cat.fits.zoneconv-1", 2, error_io_device}},
      {"no room for the table",
       "",
       lines({"zoneconv: cat.fits: No space left on device; no zone converted"}),
       4,
       1,
       false,
       true,
       {"reserve cat.fits.zoneconv-1", 1, error_disk_full}},
      {"no earlier table", "", done, 4, 0, false, false},
  };
  const std::string table_flush = "flush file cat.fits.zoneconv-1";
  const std::string part_flush = "flush part cat.fits.zoneconv-1";
  for (const place_case& c : cases) {
    test_system system;
    if (!c.failing.operation.empty()) {
      system.failures[{c.failing.operation, c.failing.occurrence}] = c.failing.code;
    }
    if (c.earlier_table) system.add_file("cat.fits", "an earlier table");
    for (auto [zone, records] : {std::pair{1, 4}, {2, 7}, {3, 5}, {4, 3}}) {
      system.add_file(zone_file_name("in/", zone), worked_example_zone(records));
    }
    std::string change = c.zone_2_before_read;
    system.before_operation = [&change](test_system& changed,
                                        const test_system::operation_key& operation) {
      if (operation.name != "read file in/z002" || operation.occurrence != 1) return;
      std::string& bytes = changed.files.at("in/z002")->bytes;
      if (change == "shrink") {
        bytes.resize(2 * star_record_size);
      } else {
        bytes += change;
      }
    };
    batch_settings settings;
    settings.pathz = "in/";
    settings.into = "cat.fits";
    settings.format = output_format::fits;
    settings.jobs = c.jobs;
    settings.no_sync = c.no_sync;
    settings.zones = {1, 2, 3, 4};
    EXPECT_EQ(run_batch(system, settings), c.status) << c.name;
    EXPECT_EQ(system.error_output, c.errors) << c.name;
    EXPECT_EQ(system.copied_bytes, 0u) << c.name;
    EXPECT_EQ(system.files.size(), 5u) << c.name;
    EXPECT_EQ(system.open_files(), 0) << c.name;
    EXPECT_TRUE(system.contents("cat.fits") == (c.status == 0 ? table : "an earlier table"))
        << c.name;
    if (c.status == 0) {
      EXPECT_EQ(system.output,
                lines({"in/z001 -> cat.fits: 4 stars", "in/z002 -> cat.fits: 7 stars",
                       "in/z003 -> cat.fits: 5 stars", "in/z004 -> cat.fits: 3 stars"}))
          << c.name;
      EXPECT_EQ(system.reserved_bytes, table.size()) << c.name;
      // The parts flushed, put in order, are the rows, each row once.
      std::vector<std::pair<uint64_t, uint64_t>> parts = system.flushed_parts;
      std::sort(parts.begin(), parts.end());
      uint64_t next = catalogue_layout_of(0).data_at;
      for (auto [position, size] : parts) {
        EXPECT_EQ(position, next) << c.name;
        next = position + size;
      }
      EXPECT_EQ(parts.size(), c.no_sync ? 0u : 4u) << c.name;
      if (!c.no_sync) {
        EXPECT_EQ(next, catalogue_layout_of(0).data_at + 19 * catalogue_row_size) << c.name;
      }
      auto dropped = std::find(system.log.begin(), system.log.end(), "drop cache cat.fits");
      auto replaced = std::find(system.log.begin(), system.log.end(), "replace cat.fits");
      EXPECT_EQ(dropped < replaced, c.earlier_table) << c.name;
      // Unless --no-sync: the rows' flushes, the table's, its rename, the
      // directory's flush, and only then the zones' lines.
      auto table_flushed = std::find(system.log.begin(), system.log.end(), table_flush);
      auto directory_flushed = std::find(system.log.begin(), system.log.end(), "flush directory .");
      auto first_line = std::find(system.log.begin(), system.log.end(), "write output");
      if (c.no_sync) {
        EXPECT_TRUE(table_flushed == system.log.end()) << c.name;
        EXPECT_TRUE(directory_flushed == system.log.end()) << c.name;
      } else {
        EXPECT_TRUE(table_flushed < replaced && replaced < directory_flushed &&
                    directory_flushed < first_line)
            << c.name;
        EXPECT_EQ(std::find(table_flushed, system.log.end(), part_flush), system.log.end())
            << c.name;
      }
    }
  }
}

// A failure of the table itself is said once and the table not
// written: no zone's line, each zone failed in the report for the
// table's reason, the earlier table kept. At its end, before it takes its
// name (its flush, its rename), that it is not written is said too;
// before any zone (no room for it, its start not written) the report,
// made at the start, is still written rather than left empty. (After the
// rename, a failed directory flush leaves the table written:
// ANewNameTheDirectoryFlushMayNotHaveKeptIsWrittenAndToConvertAgain.)
TEST(BatchRun, IntoATableItsOwnFailureLeavesNoZoneConvertedAndEachReported) {
  struct table_failure {
    std::string failing;
    int32_t code;
    std::vector<std::string> errors;
    std::string reason;  // of each zone in the report
  };
  const std::string io = "cat.fits: " + test_system::error_of(error_io_device).reason;
  const std::string full = "cat.fits: " + test_system::error_of(error_disk_full).reason;
  const table_failure cases[] = {
      {"flush file cat.fits.zoneconv-1",
       error_io_device,
       {"zoneconv: " + io, "zoneconv: cat.fits not written"},
       "cat.fits not written"},
      {"replace cat.fits",
       error_io_device,
       {"zoneconv: " + io, "zoneconv: cat.fits not written"},
       "cat.fits not written"},
      {"reserve cat.fits.zoneconv-1",
       error_disk_full,
       {"zoneconv: " + full + "; no zone converted"},
       full},
      {"write file cat.fits.zoneconv-1",
       error_io_device,
       {"zoneconv: " + io + "; no zone converted"},
       io},
  };
  for (const table_failure& c : cases) {
    SCOPED_TRACE(c.failing);
    test_system system;
    system.failures[{c.failing, 1}] = c.code;
    system.add_file("cat.fits", "an earlier table");
    system.add_file("in/z001", worked_example_zone(2));
    system.add_file("in/z002", worked_example_zone(3));
    batch_settings settings;
    settings.pathz = "in/";
    settings.into = "cat.fits";
    settings.format = output_format::fits;
    settings.report = "r.tsv";
    settings.jobs = 2;
    settings.zones = {1, 2};
    EXPECT_EQ(run_batch(system, settings), 1);
    EXPECT_EQ(system.output, "");
    std::string errors;
    for (const std::string& line : c.errors) errors += lines({line});
    EXPECT_EQ(system.error_output, errors);
    EXPECT_EQ(system.contents("r.tsv"),
              lines({"zone\tzone_file\tconverted_file\tstars\tstatus\treason",
                     "1\tin/z001\tcat.fits\t\tfailed\t" + c.reason,
                     "2\tin/z002\tcat.fits\t\tfailed\t" + c.reason}));
    EXPECT_EQ(system.contents("cat.fits"), "an earlier table");
    EXPECT_EQ(system.files.size(), 4u);
    EXPECT_EQ(system.open_files(), 0);
  }
}

// A name that becomes no regular file after the run looked (a FIFO made,
// a link put there) is refused when it is held, before anything is made
// beside it, and left as it is: a converted file's zone fails, a table
// stops the run. One that becomes so after it was held, while the new
// file was written, is refused before the new file takes the name, and
// the new file goes.
TEST(BatchRun, NameThatBecomesNoRegularFileAfterThePlanIsNeverReplaced) {
  struct changed_case {
    const char* name;
    bool into_table;
    bool link;        // else a FIFO
    bool after_hold;  // else before it
    std::string errors;
  };
  const std::string fifo =
      "zoneconv: out/001: a FIFO: only regular files are replaced (-c writes "
      "text or CSV to standard output)";
  const std::string link =
      "zoneconv: out/001: a symbolic link: only regular files are replaced (name its target "
      "instead)";
  const std::string not_converted = "zoneconv: 0 of 1 zone converted, 0 stars; not converted: 1";
  const std::string no_table = "zoneconv: out/001 not written";
  const changed_case cases[] = {
      {"a FIFO at a converted file", false, false, false, lines({fifo, not_converted})},
      {"a link at a converted file", false, true, false, lines({link, not_converted})},
      {"a FIFO at the table", true, false, false, lines({fifo + "; no zone converted"})},
      {"a link at the table", true, true, false, lines({link + "; no zone converted"})},
      {"a FIFO at a converted file once held", false, false, true, lines({fifo, not_converted})},
      {"a link at a converted file once held", false, true, true, lines({link, not_converted})},
      {"a FIFO at the table once held", true, false, true, lines({fifo, no_table})},
      {"a link at the table once held", true, true, true, lines({link, no_table})},
  };
  for (const changed_case& c : cases) {
    SCOPED_TRACE(c.name);
    test_system system;
    system.add_file("in/z001", worked_example_zone(2));
    system.add_file("keep/001", "kept");
    system.before_operation = [&c](test_system& changed,
                                   const test_system::operation_key& operation) {
      // The new file's flush, just before it would take the name.
      if (operation.name != (c.after_hold ? "flush file out/001.zoneconv-1" : "claim out/001")) {
        return;
      }
      if (c.link) {
        changed.links["out/001"] = "keep/001";
        changed.files["out/001"] = changed.files.at("keep/001");
      } else {
        changed.add_file("out/001", "").kind = file_kind::pipe;
      }
    };
    batch_settings settings;
    settings.pathz = "in/";
    settings.zones = {1};
    if (c.into_table) {
      settings.into = "out/001";
      settings.format = output_format::fits;
    } else {
      settings.fnbase = "out/";
    }
    EXPECT_EQ(run_batch(system, settings), 1);
    EXPECT_EQ(system.error_output, c.errors);
    EXPECT_EQ(system.output, "");
    EXPECT_EQ(std::count_if(system.log.begin(), system.log.end(),
                            [&c](const std::string& operation) {
                              return (!c.after_hold && operation.starts_with("create")) ||
                                     operation.starts_with("replace");
                            }),
              0);
    EXPECT_EQ(system.files.size(), 3u);
    EXPECT_EQ(system.files.at("out/001")->kind, c.link ? file_kind::disk : file_kind::pipe);
    EXPECT_EQ(system.links.contains("out/001"), c.link);
    EXPECT_EQ(system.contents("keep/001"), "kept");
    EXPECT_EQ(system.open_files(), 0);
  }
}

}  // namespace
