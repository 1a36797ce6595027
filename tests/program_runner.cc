#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

void fail(const char* what) { throw std::runtime_error(what); }

// The tests may themselves start with a standard descriptor closed; the
// pipes made for the program must not land on one.
void hold_standard_descriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) == -1 && open("/dev/null", O_RDWR) != descriptor) {
      fail("standard descriptor");
    }
  }
}

// In the child: puts the named file on a standard descriptor.
void redirect(int descriptor, const std::string& path, int flags) {
  int file = open(path.c_str(), flags);
  dup2(file, descriptor);
  close(file);
}

void limit(int resource, long bytes) {
  if (bytes < 0) return;
  rlimit value{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(resource, &value);
}

// In the child: runs the program with only LC_ALL set, the sanitizers'
// options when the tests have them, so that a sanitizer's finding cannot
// pass for the program's own exit status, LD_PRELOAD when a library is to
// be preloaded, and the settings a test adds. Never returns.
[[noreturn]] void exec_program(const std::string& program, const char* locale,
                               const std::vector<std::string>& extra = {},
                               const std::string& preload = "",
                               std::vector<std::string> settings = {}) {
  settings.push_back(std::string("LC_ALL=") + locale);
  // The program handles the fault signals itself, to remove its files
  // before they end it: AddressSanitizer is told to leave them to it. A
  // fault still ends the program by its signal, which no test expects.
  std::string sanitizer_options = "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
  if (const char* options = getenv("ASAN_OPTIONS")) sanitizer_options += std::string(":") + options;
  settings.push_back(sanitizer_options);
  if (!preload.empty()) settings.push_back("LD_PRELOAD=" + preload);
  std::vector<char*> environment;
  environment.reserve(settings.size() + 1);
  for (std::string& setting : settings) environment.push_back(setting.data());
  environment.push_back(nullptr);
  std::vector<std::string> words = {program};  // the arguments are writable strings
  words.insert(words.end(), extra.begin(), extra.end());
  std::vector<char*> arguments;
  arguments.reserve(words.size() + 1);
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  execve(program.c_str(), arguments.data(), environment.data());
  // Said on the program's standard error, where the test that sees 122
  // shows it: a start that failed is not the program's exit status.
  const char* why = strerror(errno);
  const char said[] = "program_runner: the program could not be started: ";
  (void)!write(2, said, sizeof said - 1);
  (void)!write(2, why, strlen(why));
  (void)!write(2, "\n", 1);
  _exit(122);
}

// The file that each program start_program_in started writes its
// standard error to, until finish_program reads it.
std::map<pid_t, std::string>& errors_of_started() {
  static std::map<pid_t, std::string> files;
  return files;
}

void record_end(int status, run_result& result) {
  result.exited = WIFEXITED(status);
  result.exit_status = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// In the child: never returns.
[[noreturn]] void start_program(const temp_directory& dir, const run_options& options,
                                int input_read_end, int output_write_end) {
  bool drop_privileges = options.unprivileged && geteuid() == 0;
  if (chdir(dir.path().c_str()) != 0) _exit(120);
  switch (options.input) {
    case run_options::input_kind::pipe:
      dup2(input_read_end, 0);
      break;
    case run_options::input_kind::file:
      redirect(0, dir / ".stdin", O_RDONLY);
      break;
    case run_options::input_kind::closed:
      close(0);
      break;
  }
  switch (options.output) {
    case run_options::output_kind::pipe:
    case run_options::output_kind::pipe_without_reader:
      dup2(output_write_end, 1);
      break;
    case run_options::output_kind::dev_full:
      redirect(1, "/dev/full", O_WRONLY);
      break;
    case run_options::output_kind::closed:
      close(1);
      break;
    case run_options::output_kind::file:
      redirect(1, dir / ".stdout", O_WRONLY | O_TRUNC);
      break;
    case run_options::output_kind::appended:
      redirect(1, dir / ".stdout", O_WRONLY | O_APPEND);
      break;
  }
  redirect(2, dir / ".stderr", O_WRONLY | O_TRUNC);
  for (int fd = 3; fd < 256; ++fd) close(fd);
  limit(RLIMIT_FSIZE, options.file_size_limit);
  limit(RLIMIT_AS, options.address_space_limit);
  limit(RLIMIT_NOFILE, options.descriptor_limit);
  limit(RLIMIT_NPROC, options.process_limit);
  if (options.umask_bits >= 0) umask(static_cast<mode_t>(options.umask_bits));
  if (drop_privileges) {
    uid_t user = options.unprivileged_user;
    if (setgid(user) != 0 || setuid(user) != 0) _exit(121);
  }
  (void)signal(SIGPIPE, SIG_DFL);
  limit(RLIMIT_CORE, 0);  // a run a signal ends leaves none
  std::string program = options.program.empty() ? program_path() : options.program;
  exec_program(drop_privileges ? dir / ".bin/zoneconv" : program, options.locale, options.arguments,
               options.preload, options.environment);
}

// Waits a few seconds (tries twentieths of a second) for the child to
// end, then kills it: a session that went wrong must not hang the tests.
int wait_or_kill(pid_t child, int tries = 100) {
  int status = 0;
  for (int waited = 0; waited < tries; ++waited) {
    if (waitpid(child, &status, WNOHANG) == child) return status;
    usleep(50000);
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return status;
}

// Kills the child if it is still running after a minute, so that a run
// that waits forever ends the read of its output instead of hanging the
// tests. Stopped before the child is reaped, so its pid cannot be reused.
class watchdog {
 public:
  explicit watchdog(pid_t child)
      : thread_([this, child] {
          for (int waited = 0; waited < 1200 && !stopped_; ++waited) usleep(50000);
          if (!stopped_) kill(child, SIGKILL);
        }) {}
  void stop() {
    stopped_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stopped_{false};
  std::thread thread_;
};

// An unprivileged run may not reach the build tree, so it runs a copy of
// the program kept in the test's own directory (under the same name, which
// the report shows).
void copy_program_for_unprivileged_run(const temp_directory& dir) {
  std::filesystem::create_directory(dir / ".bin");
  chmod((dir / ".bin").c_str(), 0755);
  std::filesystem::copy_file(program_path(), dir / ".bin/zoneconv",
                             std::filesystem::copy_options::overwrite_existing);
  chmod((dir / ".bin/zoneconv").c_str(), 0755);
}

}  // namespace

temp_directory::temp_directory() {
  // Under /tmp, which every user can reach, for the unprivileged runs.
  std::string pattern = "/tmp/zoneconv-test-XXXXXX";
  if (!mkdtemp(pattern.data())) fail("mkdtemp");
  path_ = pattern;
  chmod(path_.c_str(), 0777);
}

temp_directory::~temp_directory() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string program_path() { return ZONECONV_PROGRAM; }

run_result run_program_in(const temp_directory& dir, const run_options& options) {
  hold_standard_descriptors();
  (void)signal(SIGPIPE, SIG_IGN);
  if (options.input == run_options::input_kind::file)
    write_file(dir / ".stdin", options.input_bytes);
  if (options.unprivileged && geteuid() == 0) copy_program_for_unprivileged_run(dir);
  write_file(dir / ".stderr", "");
  chmod((dir / ".stderr").c_str(), 0666);  // for an unprivileged run too
  if (options.output == run_options::output_kind::file) {
    write_file(dir / ".stdout", "");
    chmod((dir / ".stdout").c_str(), 0666);
  }
  int input[2];
  int output[2];
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) fail("pipe");
  // Before the child is made, which would otherwise find a reader there
  // until this process came to close it.
  if (options.output == run_options::output_kind::pipe_without_reader) close(output[0]);
  pid_t child = fork();
  if (child < 0) fail("fork");
  if (child == 0) start_program(dir, options, input[0], output[1]);
  close(input[0]);
  close(output[1]);

  std::thread feeder([&] {
    if (options.input == run_options::input_kind::pipe) {
      const char* data = options.input_bytes.data();
      std::size_t left = options.input_bytes.size();
      while (left > 0) {
        ssize_t written = write(input[1], data, left);
        if (written <= 0) break;
        data += written;
        left -= static_cast<std::size_t>(written);
      }
    }
    close(input[1]);
  });
  run_result result;
  watchdog guard(child);
  if (options.output != run_options::output_kind::pipe_without_reader) {
    char buffer[65536];
    ssize_t count;
    while ((count = read(output[0], buffer, sizeof buffer)) > 0) {
      result.output.append(buffer, static_cast<std::size_t>(count));
    }
    close(output[0]);
  }
  guard.stop();
  int status = wait_or_kill(child);
  feeder.join();
  record_end(status, result);
  result.errors = read_file(dir / ".stderr");
  if (options.output == run_options::output_kind::file ||
      options.output == run_options::output_kind::appended) {
    result.output = read_file(dir / ".stdout");
  }
  return result;
}

pid_t start_program_in(const temp_directory& dir, const std::vector<std::string>& arguments,
                       const std::string& preload, const std::vector<std::string>& environment,
                       const std::vector<int>& ignored_signals) {
  hold_standard_descriptors();
  // A file of its own for each, as a test may run two at once in one
  // directory.
  static int started = 0;
  std::string errors = dir / (".stderr-started-" + std::to_string(++started));
  write_file(errors, "");
  // A test may signal the child at once: held back until the child's
  // signals are at their default action, since one that came before would
  // meet the tests' own (a background job ignores SIGINT) and be lost.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pid_t child = fork();
  if (child == 0) {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      (void)signal(signal_number, SIG_DFL);
    }
    for (int signal_number : ignored_signals) (void)signal(signal_number, SIG_IGN);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    for (int descriptor : {0, 1}) redirect(descriptor, "/dev/null", O_RDWR);
    redirect(2, errors, O_WRONLY | O_TRUNC);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    limit(RLIMIT_CORE, 0);  // SIGQUIT would leave one
    exec_program(program_path(), "C", arguments, preload, environment);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (child < 0) fail("fork");
  errors_of_started()[child] = errors;
  return child;
}

run_result finish_program(pid_t child, int seconds) {
  run_result result;
  record_end(wait_or_kill(child, seconds * 20), result);
  auto errors = errors_of_started().find(child);
  if (errors != errors_of_started().end()) {
    result.errors = read_file(errors->second);
    std::error_code ignored;
    std::filesystem::remove(errors->second, ignored);
    errors_of_started().erase(errors);
  }
  return result;
}

std::string how_it_ended(const run_result& result) {
  std::string said = result.exited ? "exit status " + std::to_string(result.exit_status)
                                   : "signal " + std::to_string(result.signal) + " (" +
                                         strsignal(result.signal) + ")";
  return said + (result.errors.empty() ? ", nothing on standard error"
                                       : ", standard error: " + result.errors);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) fail("write_file");
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

namespace {

// Reads what the terminal shows into screen until it holds text after
// from, or a few seconds pass, or the program has gone. Returns the place
// after the text, or npos.
std::size_t wait_for(int master, std::string& screen, std::size_t from, const std::string& text) {
  for (int waited = 0; waited < 100; ++waited) {
    std::size_t found = screen.find(text, from);
    if (found != std::string::npos) return found + text.size();
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 50) > 0) {
      char buffer[4096];
      ssize_t count = read(master, buffer, sizeof buffer);
      if (count <= 0) break;
      screen.append(buffer, static_cast<std::size_t>(count));
    }
  }
  std::size_t found = screen.find(text, from);
  return found == std::string::npos ? found : found + text.size();
}

}  // namespace

run_result run_on_terminal(const temp_directory& dir, const std::vector<terminal_step>& steps,
                           const std::vector<std::string>& arguments) {
  hold_standard_descriptors();
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("pseudo-terminal");
  std::string terminal = ptsname(master);
  pid_t child = fork();
  if (child < 0) fail("fork");
  if (child == 0) {
    setsid();
    int slave = open(terminal.c_str(), O_RDWR);
    if (slave < 0) _exit(123);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    if (slave > 2) close(slave);
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    exec_program(program_path(), "C", arguments);
  }
  run_result result;
  std::size_t from = 0;
  for (const terminal_step& step : steps) {
    from = wait_for(master, result.output, from, step.expect);
    if (from == std::string::npos) break;
    if (write(master, step.type.data(), step.type.size()) < 0) break;
  }
  int status = wait_or_kill(child);
  // What the terminal still holds after the program has gone.
  wait_for(master, result.output, result.output.size(), "\x01never shown");
  close(master);
  record_end(status, result);
  return result;
}
