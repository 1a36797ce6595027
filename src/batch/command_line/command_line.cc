#include "batch/command_line/command_line.h"

#include <charconv>
#include <climits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "batch/command_line/column_description.h"
#include "batch/command_line/listed_files.h"
#include "batch/command_line/zone_list.h"
#include "batch/saying/either_of.h"

namespace {

// An option takes its value, or none for a flag; false for a value it
// does not take.
using option_action = bool (*)(command_line& line, std::string_view value);

struct option {
  char short_name;              // '\0' for none
  std::string_view long_name;   // without its "--"
  std::string_view value_kind;  // what its value is, for a usage error; empty for a flag
  option_action take;
};

template <std::string batch_settings::*text>
bool set_text(command_line& line, std::string_view value) {
  line.settings.*text = value;
  return true;
}

template <bool batch_settings::*flag>
bool set_flag(command_line& line, std::string_view /*value*/) {
  line.settings.*flag = true;
  return true;
}

template <command_line::action what>
bool set_action(command_line& line, std::string_view /*value*/) {
  line.what = what;
  return true;
}

// 0 stands for the default, which parse_command_line puts in its place;
// more jobs than zones are never started, so a huge count is as good as
// the largest int.
bool set_jobs(command_line& line, std::string_view value) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  int jobs = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
  line.settings.jobs = error == std::errc::result_out_of_range ? INT_MAX : jobs;
  return true;
}

// An empty name would be no report at all.
bool set_report(command_line& line, std::string_view value) {
  line.settings.report = value;
  return !value.empty();
}

bool set_into(command_line& line, std::string_view value) {
  line.settings.into = value;
  return !value.empty();
}

bool set_columns(command_line& line, std::string_view value) {
  line.settings.columns_file = value;
  return !value.empty();
}

bool set_order(command_line& line, std::string_view value) {
  if (value != "zone" && value != "sky") return false;
  line.settings.order = value == "sky" ? row_order::sky : row_order::zone;
  return true;
}

bool set_format(command_line& line, std::string_view value) {
  std::optional<output_format> format = output_format_named(value);
  if (format) line.settings.format = *format;
  line.format_given = format.has_value();
  return format.has_value();
}

// Every option, one line each. A long name is taken whole, or shortened
// to a start that no other long name shares; a flag takes no value. What
// --format takes, every format's name, is put together from the formats
// when a command line is first read, so the dialogue never makes it.
std::span<const option> options() {
  static const std::string format_value_kind = format_names();
  static const option table[] = {
      {'p', "pathz", "a prefix", set_text<&batch_settings::pathz>},
      {'f', "fnbase", "a prefix", set_text<&batch_settings::fnbase>},
      {'j', "jobs", "a number", set_jobs},
      {'q', "quiet", {}, set_flag<&batch_settings::quiet>},
      {'\0', "no-sync", {}, set_flag<&batch_settings::no_sync>},
      {'\0', "format", format_value_kind, set_format},
      {'c', "stdout", {}, set_flag<&batch_settings::to_standard_output>},
      {'n', "no-clobber", {}, set_flag<&batch_settings::no_clobber>},
      {'\0', "dry-run", {}, set_flag<&batch_settings::dry_run>},
      {'\0', "existing", {}, set_flag<&batch_settings::existing>},
      {'\0', "report", "a file name", set_report},
      {'\0', "into", "a file name", set_into},
      {'\0', "order", "zone or sky", set_order},
      {'\0', "columns", "a file name", set_columns},
      {'h', "help", {}, set_action<command_line::action::help>},
      {'V', "version", {}, set_action<command_line::action::version>},
  };
  return table;
}

std::string quoted(std::string_view text) {
  std::string result = "'";
  result += text;
  result += '\'';
  return result;
}

// How messages name an option: by its long name when it has one.
std::string option_name(const option& o) {
  return o.long_name.empty() ? std::string("-") + o.short_name : "--" + std::string(o.long_name);
}

const option* short_option(char name) {
  for (const option& o : options()) {
    if (o.short_name == name) return &o;
  }
  return nullptr;
}

// The option a long name or its abbreviation names, or a usage error.
const option* long_option(std::string_view name, std::string& error) {
  std::vector<const option*> starting;
  for (const option& o : options()) {
    if (o.long_name == name) return &o;
    if (!name.empty() && o.long_name.starts_with(name)) starting.push_back(&o);
  }
  if (starting.size() == 1) return starting.front();
  if (starting.empty()) {
    error = "unknown option " + quoted("--" + std::string(name));
    return nullptr;
  }
  std::vector<std::string> names;
  names.reserve(starting.size());
  for (const option* o : starting) names.push_back(option_name(*o));
  error = "option " + quoted("--" + std::string(name)) + " could be " + either_of(names);
  return nullptr;
}

class parser {
 public:
  parser(const std::vector<std::string>& arguments, command_line& line)
      : arguments_(arguments), line_(line) {}

  // Reads the words in order up to the end, a usage error, or --help or
  // --version, which leave whatever follows them unread. The words that
  // are no option or value are the zones.
  bool read(std::vector<std::string_view>& zone_words) {
    bool options_ended = false;
    for (next_ = 0; next_ < arguments_.size() && line_.what == command_line::action::convert;) {
      std::string_view word = arguments_[next_++];
      if (options_ended || word.size() < 2 || word.front() != '-') {
        zone_words.push_back(word);
      } else if (word == "--") {
        options_ended = true;
      } else if (word[1] == '-') {
        if (!read_long(word.substr(2))) return false;
      } else if (!read_shorts(word.substr(1))) {
        return false;
      }
    }
    return true;
  }

  std::string error;

 private:
  // "name" or "name=value".
  bool read_long(std::string_view word) {
    std::string_view::size_type equals = word.find('=');
    const option* o = long_option(word.substr(0, equals), error);
    if (o == nullptr) return false;
    if (o->value_kind.empty()) {
      if (equals == std::string_view::npos) return o->take(line_, {});
      error = "option " + quoted(option_name(*o)) + " takes no value";
      return false;
    }
    return take_value(*o, equals == std::string_view::npos ? next_word() : word.substr(equals + 1));
  }

  // Flags joined ("-qh"), the last of which may take a value, joined to it
  // ("-qj4") or the next word.
  bool read_shorts(std::string_view names) {
    for (std::string_view::size_type at = 0;
         at < names.size() && line_.what == command_line::action::convert; ++at) {
      const option* o = short_option(names[at]);
      if (o == nullptr) {
        error = "unknown option " + quoted(std::string("-") + names[at]);
        return false;
      }
      if (!o->value_kind.empty()) {
        return take_value(*o, at + 1 < names.size() ? names.substr(at + 1) : next_word());
      }
      if (!o->take(line_, {})) return false;
    }
    return true;
  }

  // The value of an option that takes one, if there is one.
  bool take_value(const option& o, std::optional<std::string_view> value) {
    if (!value) {
      error = "option " + quoted(option_name(o)) + " needs " + std::string(o.value_kind);
      return false;
    }
    if (o.take(line_, *value)) return true;
    error = "option " + quoted(option_name(o)) + " needs " + std::string(o.value_kind) + ", not " +
            quoted(*value);
    return false;
  }

  // The word after an option that takes a value, whatever it looks like.
  std::optional<std::string_view> next_word() {
    if (next_ == arguments_.size()) return std::nullopt;
    return arguments_[next_++];
  }

  const std::vector<std::string>& arguments_;
  command_line& line_;
  std::size_t next_ = 0;
};

// --into's format: the name's ending (output_format_of_table_name), else
// --format's, which must make a table; the two must agree when both are
// given. The usage error, else empty.
std::string into_error(batch_settings& settings, bool format_given) {
  if (settings.to_standard_output) return "--into writes a file, not standard output (--stdout)";
  if (settings.no_clobber)
    return "--into writes one table: --no-clobber has no file to leave alone";
  std::optional<output_format> named = output_format_of_table_name(settings.into);
  if (!format_given) {
    if (!named) {
      return "--into " + settings.into + ": say --format " + table_format_names() +
             ", or end the name with " + table_format_endings();
    }
    settings.format = *named;
  }
  const output_format_entry& format = format_entry(settings.format);
  if (!format.many_zones()) {
    return "--into takes " + table_format_names() + ", not " + std::string(format.name);
  }
  if (named && *named != settings.format) {
    return "--into " + settings.into + " is a " + std::string(format_entry(*named).kind) +
           " name, not --format " + std::string(format.name) + ": drop --format or change the name";
  }
  return {};
}

command_line usage_error(std::string error) {
  command_line line;
  line.error = std::move(error);
  return line;
}

std::string directory_hint(std::string_view option, const std::string& prefix) {
  return std::string(option) + " " + prefix + " is a directory; did you mean " + prefix + "/?";
}

// A word that is neither zones nor a zone file's name; one with a z or a
// path in it was most likely meant as a zone file, whose name's form is
// then said.
std::string not_a_list(std::string_view word) {
  std::string message = "not a zone, a range of zones or a zone file: " + quoted(word);
  if (word.find_first_of("zZ/\\") == std::string_view::npos) return message;
  return message + " (a zone file's name is z and at least three digits, nothing after them: z001)";
}

}  // namespace

command_line parse_command_line(const std::vector<std::string>& arguments, int processors,
                                const zone_list::same_file_test& same_file) {
  command_line line;
  line.what = command_line::action::convert;
  line.settings.jobs = 0;
  std::vector<std::string_view> zone_words;
  parser reader(arguments, line);
  if (!reader.read(zone_words)) return usage_error(reader.error);
  if (line.what != command_line::action::convert) return line;
  batch_settings& settings = line.settings;
  // A format whose header, written again once the rows are counted,
  // comes before them needs a file: standard output cannot be written
  // again once a zone is read.
  if (const output_format_entry& format = format_entry(settings.format);
      settings.to_standard_output && !format.to_standard_output()) {
    return usage_error("--stdout takes " + standard_output_format_names() + ", not " +
                       std::string(format.name) + ": a " + std::string(format.kind) +
                       " file needs its file");
  }
  if (settings.to_standard_output && settings.report == "-") {
    return usage_error("--report - and --stdout cannot share standard output");
  }
  if (settings.dry_run && !settings.report.empty()) {
    return usage_error("--dry-run writes no report");
  }
  if (!settings.into.empty()) {
    if (std::string error = into_error(settings, line.format_given); !error.empty()) {
      return usage_error(error);
    }
  }
  if (settings.order == row_order::sky) {
    if (settings.into.empty()) return usage_error("--order sky needs --into");
    if (settings.format != output_format::fits) {
      return usage_error("--order sky makes a FITS table: " + settings.into + " is " +
                         std::string(format_entry(settings.format).kind));
    }
  }
  if (settings.jobs == 0) settings.jobs = processors;
  zone_list zones(settings.pathz, same_file);
  for (std::string_view word : zone_words) {
    switch (zones.add(word)) {
      case listing::added:
        continue;
      case listing::not_a_list:
        return usage_error(not_a_list(word));
      case listing::zone_zero:
        return usage_error("zones start at 1: " + quoted(word));
      case listing::range_downward:
        return usage_error("a range goes up: " + zones.upward_range() + ", not " + quoted(word));
      case listing::too_many:
        return usage_error("more than " + std::to_string(most_listed_zones) +
                           " zones listed, the most a run takes: " + quoted(word));
      case listing::zone_listed_twice:
        return usage_error("one zone listed as " + zones.first_zone_file() + " and as " +
                           zones.other_zone_file() + ": its converted file can hold only one");
    }
  }
  settings.zones = zones.zones();
  settings.zone_files = zones.zone_files();
  if (settings.zones.empty()) return usage_error("no zone to convert");
  return line;
}

std::optional<std::string> read_columns_file(system_interface& system, batch_settings& settings) {
  if (settings.columns_file.empty()) return std::nullopt;
  column_description_reading read = read_column_description(system, settings.columns_file);
  if (!read.description) return read.error;
  settings.columns = *read.description;
  return std::nullopt;
}

std::optional<std::string> order_without_roles(const batch_settings& settings) {
  if (settings.order != row_order::sky) return std::nullopt;
  if (settings.columns.names.has_sky_columns()) return std::nullopt;
  return "--order sky needs the ra and dec roles of --columns";
}

std::optional<std::string> directory_without_separator(system_interface& system,
                                                       const batch_settings& settings) {
  struct named_prefix {
    std::string_view option;
    const std::string& prefix;
  };
  for (const named_prefix& named :
       {named_prefix{"--pathz", settings.pathz}, named_prefix{"--fnbase", settings.fnbase}}) {
    const std::string& prefix = named.prefix;
    if (settings.to_standard_output && &prefix == &settings.fnbase) continue;
    if (!last_path_component(prefix).empty() && system.find_entry(prefix).directory) {
      return directory_hint(named.option, prefix);
    }
  }
  return std::nullopt;
}
