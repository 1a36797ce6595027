// The default names, made once.
#include "catalogue/column_names.h"

const column_names& default_column_names() {
  static const column_names names = [] {
    column_names made;
    for (const column& c : columns) {
      auto at = static_cast<std::size_t>(c.field - 1);
      // Put together by push_back and append: g++ 12's -Wrestrict takes
      // the copy of an assigned or inserted "F" for an overlapping one in
      // the Windows builds.
      std::string& name = made.name[at];
      name.push_back('F');
      name.append(std::to_string(c.field));
    }
    made.unit[declination_field - 1] = "mas";
    return made;
  }();
  return names;
}
