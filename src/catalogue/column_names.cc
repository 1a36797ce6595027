// The default names, made once.
#include "catalogue/column_names.h"

const column_names& default_column_names() {
  static const column_names names = [] {
    column_names made;
    for (const column& c : columns) {
      auto at = static_cast<std::size_t>(c.field - 1);
      // Appended, not "F" + ...: g++ 12's -Wrestrict takes that for an
      // overlapping copy in the Windows builds.
      made.name[at] = "F";
      made.name[at] += std::to_string(c.field);
    }
    made.unit[declination_field - 1] = "mas";
    return made;
  }();
  return names;
}
