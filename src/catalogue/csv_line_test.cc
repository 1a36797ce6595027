/*
 * Checks CSV lines and headers against literal text, and lines against the reference printf_csv as
 * well. Raw bytes are decoded, then corrected in place, and only then formatted.
 */
#include "catalogue/csv_line.h"

#include <string>

#include <gtest/gtest.h>

#include "catalogue/correction.h"
#include "catalogue/line_references.h"
#include "catalogue/worked_example.h"
#include "synthetic_records.h"

namespace {

// The view points into the temporary csv_line, so the text is copied before that line is gone.
std::string csv_of(const star_record& r) { return std::string(format_csv_line(r).view()); }

TEST(CsvLine, WorkedExampleAndHeader) {
  // Field 2 is 162000000 / 3600000 = 45 degrees; the 7071 expected in field 12 is the value after
  // correction.
  star_record record = decode_star_record(worked_example_record);
  correct_star_record(record);
  EXPECT_EQ(csv_of(record),
            "1234567,162000000,1500,100,127,-5,0,12,0,-250,30,7071,42,128,-1,254,27,-7654321,0,-1,"
            "32767,177,77");
  EXPECT_EQ(csv_header(),
            "F1,F2,F3,F4,F5,F6,F7,F8,F9,F10,F11,F12,F13,F14,F15,F16,F17,F18,F19,F20,F21,F22,F23");
}

TEST(CsvLine, HeaderCallsTheColumnsAsTheNamesSay) {
  column_names names = default_column_names();
  // Indexes count from 0, so 22 renames F23.
  names.name[0] = "RAmas";
  names.name[22] = "Last";
  names.unit[0] = "mas";  // units are not in CSV
  EXPECT_EQ(csv_header(names),
            "RAmas,F2,F3,F4,F5,F6,F7,F8,F9,F10,F11,F12,F13,F14,F15,F16,F17,F18,F19,F20,F21,F22,"
            "Last");
  EXPECT_EQ(catalogue_csv_header(names), "ZONE," + csv_header(names));
}

// The longest line there is, and any bytes: values of every length and sign.
TEST(CsvLine, MatchesPrintfForTheWidestAndAnyRecords) {
  star_record widest = widest_record();
  ASSERT_EQ(csv_of(widest), printf_csv(widest));
  // Equality, not a bound: the line buffer's size is derived from this width.
  EXPECT_EQ(csv_of(widest).size(), max_csv_line_width);
  random_source random{42};
  for (int n = 0; n < 20000; ++n) {
    unsigned char bytes[star_record_size];
    make_full_range_record(random, bytes);
    star_record r = decode_star_record(bytes);
    correct_star_record(r);
    ASSERT_EQ(csv_of(r), printf_csv(r)) << n;
  }
  // Zeroed fields need not print as 0: some columns show a stored 0 as 127.
  EXPECT_EQ(csv_of(star_record{}),
            "0,0,0,127,127,0,127,0,0,0,0,0,0,127,127,127,127,0,0,0,0,127,127");
}

}  // namespace
