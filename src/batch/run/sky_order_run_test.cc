// A run into a table in sky order, over the tests' substitute system.
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "batch/run/batch_run.h"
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

// In sky order the rows go through sorted runs in a scratch file with no
// name: the worked example's stars all have one HPX29, so the table's rows
// are the zone-order table's, ties in the order listed then the zone's
// own, whatever the jobs, and a zone that grows while read goes in as
// read, its rows counted alike in CATALOGUE and ZONES. A failure of the
// scratch file or of the merge, or no room for the table at its end,
// writes no table and leaves nothing beside the earlier one.
TEST(BatchRun, IntoASkyTableTheRowsGoThroughSortedRunsOrNoTableIsWritten) {
  struct sky_case {
    const char* name;
    std::string grown;  // appended to zone 2 before its first read
    std::string failing;
    std::string errors;
    int jobs;
    int32_t code;
  };
  const std::string done = lines({"zoneconv: all 3 zones into cat.fits, 12 stars"});
  const sky_case cases[] = {
      {"alone", "", "", done, 1, 0},
      {"at once", "", "", done, 3, 0},
      {"grows while read", worked_example_zone(2), "",
       lines({"zoneconv: all 3 zones into cat.fits, 14 stars"}), 3, 0},
      {"no scratch file", "", "create unnamed beside cat.fits",
       lines({"zoneconv: cat.fits: Input/output error; no zone converted"}), 1, error_io_device},
      {"a run not written", "", "write file at unnamed beside cat.fits",
       lines({"zoneconv: cat.fits: Input/output error",
              "zoneconv: cat.fits not written: stopped by 1"}),
       1, error_io_device},
      {"a run not read back", "", "read file unnamed beside cat.fits",
       lines({"zoneconv: cat.fits: Input/output error", "zoneconv: cat.fits not written"}), 1,
       error_io_device},
      {"no room for the table", "", "reserve cat.fits.zoneconv-1",
       lines({"zoneconv: cat.fits: No space left on device", "zoneconv: cat.fits not written"}), 1,
       error_disk_full},
  };
  column_names sky_names = default_column_names();
  sky_names.ra_field = 1;
  sky_names.dec_field = 2;
  for (const sky_case& c : cases) {
    SCOPED_TRACE(c.name);
    test_system system;
    if (!c.failing.empty()) system.failures[{c.failing, 1}] = c.code;
    system.add_file("cat.fits", "an earlier table");
    for (auto [zone, records] : {std::pair{1, 4}, {2, 3}, {3, 5}}) {
      system.add_file(zone_file_name("in/", zone), worked_example_zone(records));
    }
    system.before_operation = [&c](test_system& changed,
                                   const test_system::operation_key& operation) {
      if (operation.name == "read file in/z002" && operation.occurrence == 1) {
        changed.files.at("in/z002")->bytes += c.grown;
      }
    };
    batch_settings settings;
    settings.pathz = "in/";
    settings.into = "cat.fits";
    settings.format = output_format::fits;
    settings.columns.names = sky_names;
    settings.order = row_order::sky;
    settings.jobs = c.jobs;
    settings.zones = {1, 2, 3};
    int status = run_batch(system, settings);
    EXPECT_EQ(system.error_output, c.errors);
    EXPECT_EQ(system.files.size(), 4u) << "a file left beside the table";
    EXPECT_EQ(system.open_files(), 0);
    if (!c.failing.empty()) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(system.contents("cat.fits"), "an earlier table");
      continue;
    }
    ASSERT_EQ(status, 0);
    std::string sky = system.contents("cat.fits");
    settings.order = row_order::zone;
    settings.into = "zone.fits";
    ASSERT_EQ(run_batch(system, settings), 0) << system.error_output;
    std::string zone = system.contents("zone.fits");
    uint64_t rows = c.grown.empty() ? 12 : 14;
    std::size_t row_size = fits_row_size_of(true, sky_names);
    catalogue_layout at = catalogue_layout_of(rows, sky_names, row_order::sky);
    EXPECT_EQ(sky.substr(at.data_at, rows * row_size),
              zone.substr(catalogue_layout_of(rows, sky_names).data_at, rows * row_size));
    std::string zones = fits_zone_index({{1, 0, 4, "in/z001", 4 * star_record_size},
                                         {2, 0, rows - 9, "in/z002", (rows - 9) * star_record_size},
                                         {3, 0, 5, "in/z003", 5 * star_record_size}},
                                        row_order::sky);
    EXPECT_EQ(sky.substr(at.index_at, zones.size()), zones);
    EXPECT_NE(sky.find("EXTNAME = 'HEALPIX '", at.index_at + zones.size()), std::string::npos);
  }
}

}  // namespace
