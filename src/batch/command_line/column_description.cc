/*
 * Turns the text of a column description into field names, units and roles, or into one message
 * saying where it went wrong. The file is read into memory up to a size limit, cut into lines, and
 * handed line by line to one description_reader, which checks a line against those before it and
 * then records it. Checks that need the whole description wait for end, which must follow the last
 * take. The first error stops the work.
 */
#include "batch/command_line/column_description.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/owned_file.h"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Case is ignored for ASCII letters alone, whatever the locale. Equal sizes are required first, so
// one index is in range for both names.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t at = 0; at < a.size(); ++at) {
    if (upper(a[at]) != upper(b[at])) return false;
  }
  return true;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool well_formed_name(std::string_view name) {
  // The empty test comes first because front() on an empty view is undefined.
  if (name.empty() || !is_letter(name.front())) return false;
  return std::ranges::all_of(name, [](char c) { return is_letter(c) || is_digit(c) || c == '_'; });
}

// The derived column's name that this one would stand for, if any.
std::optional<std::string_view> derived_name_like(std::string_view name) {
  for (const derived_column& c : derived_columns) {
    // Returns the table's own spelling, not the user's, so that "zone" is reported as ZONE's.
    if (same_name(name, c.name)) return std::string_view(c.name);
  }
  return std::nullopt;
}

// The words of a line, its comment left out.
std::vector<std::string_view> words_of(std::string_view line) {
  line = line.substr(0, line.find('#'));
  std::vector<std::string_view> words;
  // A carriage return counts as a blank, so a line ended by CR LF leaves none on its last word.
  constexpr std::string_view blanks = " \t\r\v\f";
  for (std::size_t at = line.find_first_not_of(blanks); at != std::string_view::npos;
       at = line.find_first_not_of(blanks, at)) {
    std::size_t end = line.find_first_of(blanks, at);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// 1 to 23, else 0.
int field_number(std::string_view word) {
  // Two characters at most keep the number far from overflow: "123" is refused here, while "07"
  // passes and gives 7.
  if (word.empty() || word.size() > 2) return 0;
  int number = 0;
  for (char c : word) {
    if (!is_digit(c)) return 0;
    number = number * 10 + (c - '0');
  }
  return number >= 1 && number <= static_cast<int>(columns.size()) ? number : 0;
}

// Put together by push_back and append: g++ 12's -Wrestrict takes the
// copy of an inserted "'" for an overlapping one in the Windows builds.
std::string quoted(std::string_view text) {
  std::string result;
  result.push_back('\'');
  result.append(text);
  result.push_back('\'');
  return result;
}

class description_reader {
 public:
  // What is wrong with the line, else empty.
  std::string take(std::string_view line, int line_number) {
    std::vector<std::string_view> words = words_of(line);
    if (words.empty()) return {};
    if (words.size() < 3) return "a field, a name and a unit are needed: FIELD NAME UNIT [ROLE]";
    if (words.size() > 4) return "more than FIELD NAME UNIT ROLE: " + quoted(words[4]);
    int field = field_number(words[0]);
    if (field == 0) return "field " + std::string(words[0]) + " is not one of 1 to 23";
    std::string field_text = "field " + std::to_string(field);
    auto at = static_cast<std::size_t>(field - 1);
    if (line_of_[at] != 0) {
      return field_text + " is described already, on line " + std::to_string(line_of_[at]);
    }
    if (std::string error = name_error(words[1], field_text); !error.empty()) return error;
    // Looks at described fields alone, since a later line may still rename a field and free its
    // default name: in "3 F1 -" followed by "1 A -", the first line must pass. Clashes with names
    // that stay default are left to end.
    for (std::size_t other = 0; other < columns.size(); ++other) {
      if (line_of_[other] != 0 && same_name(words[1], made_.names.name[other])) {
        return "name " + std::string(words[1]) + " is given already, to field " +
               std::to_string(other + 1) + " on line " + std::to_string(line_of_[other]);
      }
    }
    if (std::string error = unit_error(words[2], field_text); !error.empty()) return error;
    // Last of the checks, because take_role stores the role itself; a line refused before this
    // point has changed nothing.
    if (words.size() == 4) {
      if (std::string error = take_role(words[3], field, line_number); !error.empty()) {
        return error;
      }
    }
    line_of_[at] = line_number;
    made_.names.name[at] = words[1];
    // "-" is stored as an empty unit, which also removes a default one such as field 2's mas.
    made_.names.unit[at] = words[2] == "-" ? std::string() : std::string(words[2]);
    return {};
  }

  // After the last line: what is wrong with the description as a whole
  // (at the line given), else empty.
  std::string end(int& line_number) {
    // A name that an unnamed field keeps.
    for (std::size_t at = 0; at < columns.size(); ++at) {
      // Compares a described field with undescribed ones, so never with itself: "7 F7 -" is
      // accepted. For "4 f7 -", at 3 meets kept 6, whose name is still F7, and the error goes to
      // the line that describes field 4.
      for (std::size_t kept = 0; line_of_[at] != 0 && kept < columns.size(); ++kept) {
        if (line_of_[kept] == 0 && same_name(made_.names.name[at], made_.names.name[kept])) {
          line_number = line_of_[at];
          return "name " + made_.names.name[at] + " is field " + std::to_string(kept + 1) +
                 "'s own, and the description does not rename field " + std::to_string(kept + 1);
        }
      }
    }
    if ((made_.names.ra_field == 0) != (made_.names.dec_field == 0)) {
      bool ra = made_.names.ra_field != 0;
      // Points to the line that gave the lone role, which need not be the last one read.
      line_number = ra ? ra_line_ : dec_line_;
      return ra ? "role ra without a field of role dec" : "role dec without a field of role ra";
    }
    return {};
  }

  const column_description& made() const { return made_; }

 private:
  static std::string name_error(std::string_view name, const std::string& field_text) {
    if (!well_formed_name(name)) {
      return "name " + quoted(name) + " of " + field_text +
             " is not letters, digits and _ starting with a letter";
    }
    if (name.size() > most_name_characters) {
      return "name of " + field_text + " is longer than " + std::to_string(most_name_characters) +
             " characters";
    }
    if (std::optional<std::string_view> derived = derived_name_like(name)) {
      return "name " + std::string(name) + " is the derived column " + std::string(*derived) + "'s";
    }
    return {};
  }

  static std::string unit_error(std::string_view unit, const std::string& field_text) {
    // Blanks and "#" cannot occur here, as words_of has split or cut the line at them. A byte
    // above 127 fails either way: below '!' where char is signed, above '~' where it is unsigned.
    for (char c : unit) {
      if (c < '!' || c > '~')
        return "unit of " + field_text + " holds a byte that is not printable ASCII";
      if (c == '\'' || c == '"')
        return "unit " + std::string(unit) + " of " + field_text + " holds a quote";
    }
    if (unit.size() > most_name_characters) {
      return "unit of " + field_text + " is longer than " + std::to_string(most_name_characters) +
             " characters";
    }
    return {};
  }

  std::string take_role(std::string_view role, int field, int line_number) {
    bool ra = role == "ra";
    if (!ra && role != "dec") return "role " + quoted(role) + " is not ra or dec";
    int& holder = ra ? made_.names.ra_field : made_.names.dec_field;
    int& line = ra ? ra_line_ : dec_line_;
    if (holder != 0) {
      return "role " + std::string(role) + " is given already, to field " + std::to_string(holder) +
             " on line " + std::to_string(line);
    }
    holder = field;
    line = line_number;
    return {};
  }

  // Starts from the default names; take overwrites the described fields, so the others keep
  // theirs.
  column_description made_;
  std::array<int, columns.size()> line_of_{};  // where each field is described; 0 for nowhere
  int ra_line_ = 0;
  int dec_line_ = 0;
};

}  // namespace

column_description_reading parse_column_description(std::string_view text,
                                                    std::string_view file_name) {
  description_reader reader;
  auto failed = [file_name](int line_number, const std::string& what) {
    return column_description_reading{
        std::nullopt, std::string(file_name) + ":" + std::to_string(line_number) + ": " + what};
  };
  int line_number = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    // Blank and comment lines are counted too, so the number in a message is the line's place in
    // the file.
    if (std::string error = reader.take(text.substr(at, end - at), ++line_number); !error.empty()) {
      return failed(line_number, error);
    }
    // After a last line without a newline this is text.size() + 1, which also ends the loop.
    at = end + 1;
  }
  // On an error, end replaces line_number with the line at fault before failed reads it.
  if (std::string error = reader.end(line_number); !error.empty())
    return failed(line_number, error);
  return {reader.made(), {}};
}

column_description_reading read_column_description(system_interface& system,
                                                   const std::string& file_name) {
  auto failed = [&file_name](const system_error& error) {
    return column_description_reading{std::nullopt, file_name + ": " + error.reason};
  };
  opened_file opened = system.open_for_reading(file_name);
  if (opened.error) return failed(opened.error);
  owned_file file(system, opened.value.handle);
  std::string text;
  char buffer[4096];
  for (;;) {
    transfer read = system.read_file(file.get(), buffer, sizeof buffer);
    if (read.error) return failed(read.error);
    // A read may fill less than the buffer; a count of 0 is what marks the end of the file.
    if (read.value == 0) break;
    text.append(buffer, static_cast<std::size_t>(read.value));
    // A description is a few lines: a longer file (a device, a zone file
    // given by mistake) is not read to its end, which may never come.
    if (text.size() > most_description_bytes) {
      // Tested after each block, so the text outgrows the limit by one buffer at most. Exactly
      // 65536 bytes still pass.
      return {std::nullopt, file_name + ": longer than " +
                                std::to_string(most_description_bytes / 1024) +
                                " KiB, too long for a column description"};
    }
  }
  return parse_column_description(text, file_name);
}
