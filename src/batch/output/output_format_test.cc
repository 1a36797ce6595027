// The table of formats: every row found by its name and its endings.
#include "batch/output/output_format.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

// Each row is found by its name and by each ending of a table's name, in
// any case, and only a format that makes a table has endings and cells.
TEST(OutputFormats, EveryRowIsFoundByItsNameAndItsTableEndings) {
  for (std::size_t row = 0; row < output_formats().size(); ++row) {
    const output_format_entry& format = output_formats()[row];
    SCOPED_TRACE(std::string(format.name));
    auto self = static_cast<output_format>(row);
    EXPECT_EQ(output_format_named(format.name), self);
    EXPECT_EQ(&format_entry(self), &format);
    EXPECT_EQ(file_name_extension(self), format.extension);
    EXPECT_EQ(format.many_zones(), !format.table_endings[0].empty());
    EXPECT_EQ(format.many_zones(), format.put_cell != nullptr);
    for (std::string_view ending : format.table_endings) {
      if (ending.empty()) continue;
      EXPECT_EQ(output_format_of_table_name("dir/cat" + std::string(ending)), self) << ending;
      EXPECT_EQ(output_format_of_table_name("cat" + upper(ending)), self) << ending;
    }
  }
  for (std::string_view near : {"FITS", "fit", "fitsx", "csv "}) {
    EXPECT_EQ(output_format_named(near), std::nullopt) << near;
  }
  EXPECT_EQ(output_format_of_table_name("cat.fits.txt"), std::nullopt);
  EXPECT_EQ(output_format_of_table_name("fits"), std::nullopt);
}

}  // namespace
