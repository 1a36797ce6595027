/*
 * Asks for the two settings, then converts one zone per number until a number of 0 or less.
 * Console calls only leave an error number, so an io_check() follows each step and raises the
 * failure there. The report shows the address of that check, so merging two checks would change
 * what it says.
 */
#include "dialogue/dialogue.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <string>

#include "dialogue/conversion.h"
#include "inout/io_check.h"
#include "naming/file_names.h"

namespace {

// Leaves a failure waiting; the caller must run io_check() next.
void write_line(console& c, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) write_text(c, part);
  write_line_end(c);
}

// True when the reply holds a byte other than 0 to 32 (bytes of 128 and
// more count as text).
bool has_text(const std::string& reply) {
  // Where char is signed, 0xE9 would compare as -23 without the cast.
  return std::ranges::any_of(reply, [](char c) { return static_cast<unsigned char>(c) > 32; });
}

// Offers the setting with its value; a reply with any text replaces it
// exactly as typed, blanks included.
void ask_setting(console& c, std::string_view prompt, std::string& setting) {
  write_text(c, prompt);
  write_text(c, setting);
  write_text(c, "   ");
  flush_if_interactive(c);
  io_check();
  std::string reply = read_reply(c);
  // A failed read raises here, before the setting can change.
  io_check();
  if (has_text(reply)) setting = std::move(reply);
  write_line_end(c);
  io_check();
}

void convert(console& c, const std::string& zone_name, const std::string& converted_name) {
  write_line(c, {"Convert ", zone_name});
  io_check();
  int32_t stars = convert_zone(c.system, zone_name, converted_name);
  // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room.
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, stars).ptr;
  write_line(
      c, {"Number of stars : ", std::string_view(digits, static_cast<std::size_t>(end - digits))});
  io_check();
}

}  // namespace

void run_dialogue(console& c) {
  std::string pathz(default_pathz);
  std::string fnbase(default_fnbase);
  ask_setting(c, "pathz  = ", pathz);
  ask_setting(c, "fnbase = ", fnbase);
  write_line(c, {"exit with zn less equal 0"});
  io_check();
  for (;;) {
    write_text(c, "zn = ");
    flush_if_interactive(c);
    io_check();
    int32_t zn = read_zone_number(c);
    io_check();
    if (zn <= 0) return;
    std::string zone_name = zone_file_name(pathz, zn);
    std::string converted_name = converted_file_name(fnbase, zn);
    // A missing zone is no failure: the loop asks for the next number.
    if (zone_file_exists(c.system, zone_name)) {
      convert(c, zone_name, converted_name);
    } else {
      write_line(c, {"File ", zone_name, " not found!"});
      io_check();
    }
  }
}
