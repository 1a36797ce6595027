// The operating system as the program sees it: standard input and output,
// the file system, and the program's own executable. The real one is
// real_system (real_system.h); tests substitute their own to script and
// record calls.
//
// Every failed request reports a Windows system error code (2 file not
// found, 3 path not found, 5 access denied, 32 file in use, ...): Windows'
// own on Windows, errno turned into them on POSIX, never a raw errno: the
// messages of the failure report depend on it.
//
// Threads: the batch conversion's converters make the file calls from
// threads of their own, while the program's own thread writes standard
// output and standard error. So every call below may be made from several
// threads at once, with these limits: an open file is used by one thread
// at a time (the one that opened it, in this program); each standard
// stream is used by one thread at a time; spelled_in_ansi_character_set is
// called only while no other thread of the program runs. An
// implementation that cannot keep to this must say so, and refuse loudly
// rather than race.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using file_id = intptr_t;  // an open file, as the system knows it
constexpr file_id no_file = -1;

enum class file_kind { disk, character_device, pipe, unknown };

// Every result is to be looked at: a failure is only ever a result.

// A read: the bytes moved, or the error code of a refused request.
struct [[nodiscard]] transfer {
  int32_t count = 0;
  int32_t error = 0;
};

struct [[nodiscard]] opened_file {
  file_id handle = no_file;
  int32_t error = 0;
  file_kind kind = file_kind::unknown;
};

struct [[nodiscard]] directory_entry {
  bool found = false;
  bool directory = false;
  uint64_t size = 0;  // in bytes, of a file
};

struct [[nodiscard]] file_size {
  uint64_t bytes = 0;
  int32_t error = 0;
};

// A new file made under a name of its own.
struct [[nodiscard]] temporary_file {
  file_id handle = no_file;
  int32_t error = 0;
  std::string name;
};

class system_interface {
 public:
  virtual ~system_interface() = default;

  // Standard input: false when the system cannot supply it. A read of no
  // bytes and no error is the end of input. One thread at a time.
  [[nodiscard]] virtual bool standard_input_available() = 0;
  virtual transfer read_standard_input(char* buffer, int32_t size) = 0;

  // Standard output: its kind, or nothing when the system cannot supply it
  // or tell what it is. A write moves every byte or returns an error code.
  // One thread at a time: two writes at once may interleave their bytes.
  [[nodiscard]] virtual std::optional<file_kind> standard_output_kind() = 0;
  [[nodiscard]] virtual int32_t write_standard_output(const char* data, int32_t size) = 0;

  // The file calls, from here to close_file: from any thread, at once,
  // each thread on files it opened itself.

  // The directory entry of a name, following links.
  virtual directory_entry find_entry(const std::string& name) = 0;

  // Opens an existing file for reading only.
  virtual opened_file open_for_reading(const std::string& name) = 0;

  // Creates or empties a file for writing only, holding it against other
  // writers. Refused with error 32 when the name is the file `keep` is open
  // on, before anything is emptied. Only a disk file is emptied.
  virtual opened_file create_for_writing(const std::string& name, file_id keep) = 0;

  // One read request of up to size bytes; one write of all of them.
  virtual transfer read_file(file_id file, void* buffer, int32_t size) = 0;
  [[nodiscard]] virtual int32_t write_file(file_id file, const char* data, int32_t size) = 0;
  virtual file_size size_of(file_id file) = 0;
  // The same for a disk file, by its cheapest requests: one read request
  // at position, which the program keeps itself, and the size as the
  // system finds the file's end now. The file's own position plays no part.
  virtual transfer read_file_at(file_id file, void* buffer, int32_t size, uint64_t position) = 0;
  virtual file_size size_at_end(file_id file) = 0;
  [[nodiscard]] virtual int32_t close_file(file_id file) = 0;

  // The batch conversion's own needs.
  //
  // Standard error, for its messages: whether it is a terminal (a console
  // on Windows), and a write of all the bytes. One thread at a time, which
  // may be another than the one that writes standard output.
  [[nodiscard]] virtual bool standard_error_is_terminal() = 0;
  [[nodiscard]] virtual int32_t write_standard_error(const char* data, int32_t size) = 0;
  // The calls from here to remove_file: from any thread, at once, like the
  // file calls; create_beside never gives two threads the same name.
  //
  // Whether name, following links, is the file open as file: the same
  // name, another spelling of it, a hard or a symbolic link.
  [[nodiscard]] virtual bool designates_open_file(const std::string& name, file_id file) = 0;
  // Creates a new empty file for writing in the directory of name, under a
  // name no file had (name and a suffix of its own).
  virtual temporary_file create_beside(const std::string& name) = 0;
  // Puts the closed file from in the place of to in one step, replacing
  // any file of that name; and removes a file.
  [[nodiscard]] virtual int32_t replace_file(const std::string& from, const std::string& to) = 0;
  [[nodiscard]] virtual int32_t remove_file(const std::string& name) = 0;

  // The program's own executable: its full file name and its load base.
  // From any thread, at once.
  [[nodiscard]] virtual std::string executable_path() = 0;
  [[nodiscard]] virtual uintptr_t load_base() = 0;
};

// The bytes that spell a letter (a Unicode code point) in the system's
// ANSI character set, the one the failure report is written in; empty when
// that character set has no such letter. Only while no other thread runs:
// on POSIX it looks at the locale by setting it, for the whole process.
std::string spelled_in_ansi_character_set(char32_t letter);

// How the system's text files end a line: a line feed on POSIX, a
// carriage return and a line feed on Windows. (The dialogue and the
// converted files end theirs with both everywhere.)
extern const std::string_view text_line_end;

// The last component of a path as the system writes paths: what follows
// the last '/' on POSIX, the last '\' or '/' on Windows. From any thread.
std::string_view last_path_component(std::string_view path);
