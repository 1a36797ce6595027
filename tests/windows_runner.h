// Runs the built zoneconv.exe as a Windows user would: started with
// CreateProcess in a directory of its own, its standard input and output
// pipes (or missing handles) as a test asks, and captures what it writes
// and its exit code.
#pragma once

#include <cstdint>
#include <string>

struct windows_run_options {
  // What the program's standard handle is: a pipe, no handle at all, or
  // INVALID_HANDLE_VALUE.
  enum class handle { pipe, null, invalid };

  std::string arguments;  // the command line after the program's name
  std::string input;      // written into the input pipe, which is then closed
  handle input_handle = handle::pipe;
  handle output_handle = handle::pipe;
  // The reading end of the output pipe is closed before the program
  // starts, so that its first write finds the pipe broken.
  bool output_reader_gone = false;
};

struct windows_run_result {
  std::string output;
  uint32_t exit_code = 0xFFFFFFFF;
  bool finished = false;  // false when it had to be ended after a minute
};

// A fresh directory under the temporary directory, removed with its
// contents when the test ends.
class temp_directory {
 public:
  temp_directory();
  ~temp_directory();
  temp_directory(const temp_directory&) = delete;
  temp_directory& operator=(const temp_directory&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// zoneconv.exe, which the build puts beside the test program.
std::string program_path();

windows_run_result run_zoneconv_in(const temp_directory& dir, const windows_run_options& options);

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
