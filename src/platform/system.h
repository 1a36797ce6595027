// The operating system as the program sees it: standard input and output,
// the file system, and the program's own executable. The real one lives in
// system-posix.cc; tests substitute their own to script and record calls.
//
// Every failed request reports the system error code of the program's own
// numbering (2 file not found, 3 path not found, 5 access denied, 32 file in
// use, ...), never a raw errno: the messages of the failure report depend on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

using file_id = intptr_t;  // an open file, as the system knows it

enum class file_kind { disk, character_device, pipe, unknown };

// A read: the bytes moved, or the error code of a refused request.
struct transfer {
  int32_t count = 0;
  int32_t error = 0;
};

struct opened_file {
  file_id handle = -1;
  int32_t error = 0;
  file_kind kind = file_kind::unknown;
};

struct directory_entry {
  bool found = false;
  bool directory = false;
};

struct file_size {
  uint64_t bytes = 0;
  int32_t error = 0;
};

class system_interface {
 public:
  virtual ~system_interface() = default;

  // Standard input: false when the system cannot supply it. A read of no
  // bytes and no error is the end of input.
  virtual bool standard_input_available() = 0;
  virtual transfer read_standard_input(char* buffer, int32_t size) = 0;

  // Standard output: its kind, or nothing when the system cannot supply it
  // or tell what it is. A write moves every byte or returns an error code.
  virtual std::optional<file_kind> standard_output_kind() = 0;
  virtual int32_t write_standard_output(const char* data, int32_t size) = 0;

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
  virtual int32_t write_file(file_id file, const char* data, int32_t size) = 0;
  virtual file_size size_of(file_id file) = 0;
  virtual int32_t close_file(file_id file) = 0;

  // The program's own executable: its full file name and its load base.
  virtual std::string executable_path() = 0;
  virtual uintptr_t load_base() = 0;
};

// Whether the system's ANSI character set is UTF-8, so that the accented
// letters of the failure report must be written as UTF-8.
bool ansi_character_set_is_utf8();
