/*
 * Turns the zones' outcomes into tab-separated text and writes it in one call, to standard output
 * or to a file opened beforehand. The name given to open decides which, and write tests it again,
 * so open comes first. A file is closed by the write, which makes it good for one table.
 */
#include "batch/report/report_table.h"

#include "batch/saying/text_output.h"

namespace {

// The backslash is doubled too, so that a name holding a backslash and a t stays distinct from one
// holding a tab.
void append_field(std::string& line, const std::string& field) {
  for (char c : field) {
    switch (c) {
      case '\\':
        line += "\\\\";
        break;
      case '\t':
        line += "\\t";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\r':
        line += "\\r";
        break;
      default:
        line += c;
    }
  }
}

}  // namespace

std::string report_table(const std::vector<zone_outcome>& outcomes) {
  std::string table = "zone\tzone_file\tconverted_file\tstars\tstatus\treason\n";
  for (const zone_outcome& outcome : outcomes) {
    table += std::to_string(outcome.zone) + '\t';
    append_field(table, outcome.zone_file);
    table += '\t';
    append_field(table, outcome.converted_file);
    table += '\t';
    // An empty field, not 0, keeps a zone without a result apart from one converted with no stars.
    if (outcome.status == zone_status::converted || outcome.status == zone_status::unflushed) {
      table += std::to_string(outcome.stars);
    }
    table += '\t';
    table += status_name(outcome.status);
    table += '\t';
    append_field(table, outcome.reason);
    table += '\n';
  }
  return table;
}

status report_destination::open(const std::string& name) {
  name_ = name;
  if (name == "-") return {};
  opened_file opened = system_.create_for_writing(name, no_file);
  if (opened.error) return status::of_file(name, std::move(opened.error));
  file_ = owned_file(system_, opened.value.handle);
  return {};
}

status report_destination::write(const std::vector<zone_outcome>& outcomes) {
  // Line ends inside names are escaped by now, so the conversion meets those that end the table's
  // lines.
  std::string table = with_system_line_ends(report_table(outcomes));
  auto size = static_cast<int32_t>(table.size());
  if (name_ == "-") {
    system_error error =
        system_.write_file(system_.standard_handle(standard_stream::output), table.data(), size);
    if (!error) return {};
    std::string message = "write error: " + error.reason;
    return status::failure(std::move(message), std::move(error));
  }
  system_error error = system_.write_file(file_.get(), table.data(), size);
  // Closed even after a failed write. The write's error comes first; the close's is reported only
  // when the write succeeded.
  system_error closed = file_.close();
  if (!error) error = std::move(closed);
  return status::of_file(name_, std::move(error));
}
