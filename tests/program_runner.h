// Runs the built zoneconv as a user would: in a directory of its own, with
// standard input and output set up as a test asks, and captures what it
// writes and how it ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct run_options {
  enum class input_kind { pipe, file, closed };
  // file: a file in the directory, read back into output at the end.
  // appended: the file .stdout in the directory (or what a link of that
  // name designates), appended to and read back as file is.
  enum class output_kind { pipe, closed, dev_full, pipe_without_reader, file, appended };

  input_kind input = input_kind::pipe;
  std::string input_bytes;  // through the pipe, or the file's contents
  output_kind output = output_kind::pipe;
  bool unprivileged = false;             // as uid 65534 when the test runs as root
  uid_t unprivileged_user = 65534;       // its uid and gid
  long process_limit = -1;               // RLIMIT_NPROC, when set
  long file_size_limit = -1;             // RLIMIT_FSIZE in bytes, when set
  long address_space_limit = -1;         // RLIMIT_AS in bytes, when set
  long descriptor_limit = -1;            // RLIMIT_NOFILE, when set
  int umask_bits = -1;                   // the program's umask, when set
  const char* locale = "C";              // LC_ALL
  std::vector<std::string> arguments;    // after the program's name
  std::string program;                   // another program to run, when set
  std::string preload;                   // LD_PRELOAD, when set
  std::vector<std::string> environment;  // more NAME=VALUE settings
};

struct run_result {
  std::string output;
  std::string errors;  // what it wrote to standard error
  bool exited = false;
  int exit_status = -1;
  int signal = 0;
};

// A fresh directory, writable by everyone so that an unprivileged run can
// create files in it; removed with its contents when the test ends.
class temp_directory {
 public:
  temp_directory();
  ~temp_directory();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The full path of the program under test.
std::string program_path();

run_result run_program_in(const temp_directory& dir, const run_options& options);

// Starts the program in dir with these arguments, its standard input and
// output on /dev/null, its standard error to a file (and no core file),
// every signal at its default action but those given, which it starts
// with ignored, and leaves it running; finish_program waits for its end (a
// minute at most, or the seconds given, then kills it with SIGKILL) and
// gives what it wrote to standard error. A library to preload and more
// NAME=VALUE settings may be given.
pid_t start_program_in(const temp_directory& dir, const std::vector<std::string>& arguments,
                       const std::string& preload = "",
                       const std::vector<std::string>& environment = {},
                       const std::vector<int>& ignored_signals = {});
run_result finish_program(pid_t child, int seconds = 60);

// How a run ended, for a failure's message: its exit status or signal,
// and what it wrote to standard error.
std::string how_it_ended(const run_result& result);

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// One step of a terminal session: wait until the screen shows `expect`,
// then type `type`.
struct terminal_step {
  std::string expect;
  std::string type;
};

// Runs the program on a pseudo-terminal, with these arguments (none: the
// dialogue), following the steps; returns all the terminal showed (the
// program's output and the terminal's echo). A step whose text does not
// show within a few seconds ends the session.
run_result run_on_terminal(const temp_directory& dir, const std::vector<terminal_step>& steps,
                           const std::vector<std::string>& arguments = {});
