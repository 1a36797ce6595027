#include "dialogue/console.h"

#include "dialogue/zone_number.h"
#include "inout/io_check.h"

namespace {

constexpr unsigned char line_feed = 10;
constexpr unsigned char carriage_return = 13;
constexpr unsigned char ctrl_z = 26;
constexpr unsigned char last_blank = 32;  // bytes 0 to 32 separate words

// Refills the input buffer with one read of up to 128 bytes. False at the
// end of input: a read of no bytes, a closed pipe, a Ctrl-Z as its first
// byte, or a failed read (which also leaves its error code).
bool refill(console& c) {
  c.input_position = c.input_fill = 0;
  if (!c.input_opened) {
    if (c.system.standard_handle(standard_stream::input) == no_file) {
      leave_io_error(io_error_no_standard_input);
      c.end_of_input = true;
      return false;
    }
    c.input_opened = true;
  }
  transfer read =
      c.system.read_file(c.system.standard_handle(standard_stream::input), c.input, block_size);
  // A pipe whose writing end has closed is the end of input, not a failure.
  if (read.error.kind != error_kind::broken_pipe) leave_io_error(read.error.code);
  if (read.error || read.value == 0 || static_cast<unsigned char>(c.input[0]) == ctrl_z) {
    c.end_of_input = true;
    return false;
  }
  c.input_fill = read.value;
  return true;
}

// The next input byte, left in the input; -1 at the end of input.
int peek(console& c) {
  if (c.end_of_input) return -1;
  if (c.input_position == c.input_fill && !refill(c)) return -1;
  return static_cast<unsigned char>(c.input[c.input_position]);
}

// The next byte of a zone number's line: -1 at the end of input, where a
// Ctrl-Z anywhere counts as the end.
int peek_in_number(console& c) {
  int byte = peek(c);
  if (byte == ctrl_z) {
    c.end_of_input = true;
    return -1;
  }
  return byte;
}

void discard_rest_of_line(console& c) {
  for (int byte = peek_in_number(c); byte >= 0; byte = peek_in_number(c)) {
    ++c.input_position;
    if (byte == line_feed) return;
  }
}

// Where the output buffer's blocks go.
auto standard_output(console& c) {
  return [&c](const char* data, int32_t size) {
    return c.system.write_file(c.system.standard_handle(standard_stream::output), data, size).code;
  };
}

bool open_output(console& c) {
  if (c.output_opened) return true;
  std::optional<file_kind> kind =
      c.system.facts_of(c.system.standard_handle(standard_stream::output)).kind;
  if (!kind) {
    leave_io_error(io_error_unusable_output);
    return false;
  }
  c.output_opened = true;
  c.interactive = *kind == file_kind::character_device;
  return true;
}

}  // namespace

void write_text(console& c, std::string_view text) {
  if (io_error_number != 0 || !open_output(c)) return;
  put_text(c.output, text, standard_output(c));
}

void write_waiting_output(console& c) { write_buffered(c.output, standard_output(c)); }

void flush_if_interactive(console& c) {
  if (c.output_opened && c.interactive) write_waiting_output(c);
}

void write_line_end(console& c) {
  write_text(c, "\r\n");
  flush_if_interactive(c);
}

std::string read_reply(console& c) {
  std::string reply;
  for (int byte = peek(c); byte >= 0; byte = peek(c)) {
    ++c.input_position;
    if (byte == line_feed) break;
    if (byte == carriage_return) {
      if (peek(c) == line_feed) {  // also when a refill falls between the two
        ++c.input_position;
        break;
      }
      continue;  // a carriage return on its own is dropped
    }
    reply.push_back(static_cast<char>(byte));
  }
  return reply;
}

int32_t read_zone_number(console& c) {
  int byte = peek_in_number(c);
  while (byte >= 0 && byte <= last_blank) {
    ++c.input_position;
    byte = peek_in_number(c);
  }
  if (byte < 0) return 0;

  char text[longest_zone_number];
  std::size_t length = 0;
  while (length < sizeof text && byte > last_blank) {
    text[length++] = static_cast<char>(byte);
    ++c.input_position;
    byte = peek_in_number(c);
  }
  std::optional<int32_t> zone = parse_zone_number({text, length});
  if (!zone) leave_io_error(io_error_invalid_number);
  discard_rest_of_line(c);
  return zone.value_or(0);
}
