/*
 * Starts zoneconv.exe as a child process on two anonymous pipes, feeds it a test's input, and
 * gathers its output and exit code. run_zoneconv_in makes the pipes, hands the child its ends or a
 * missing handle, and closes the parent's copies of them. It then writes from a second thread
 * while it reads on its own, so neither side can block the other on a full pipe. The child's
 * working directory is the caller's temp_directory, so relative names in a test land there. The
 * file functions work in binary, because tests compare exact bytes.
 */
#include "windows_runner.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace {

// The two ends of an anonymous pipe; only the child's end is inherited.
struct pipe_ends {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

pipe_ends make_pipe(bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  pipe_ends ends;
  if (!CreatePipe(&ends.read, &ends.write, &inherit, 0)) throw std::runtime_error("CreatePipe");
  // CreatePipe made both ends inheritable. If the child inherited the writing end of its own input
  // pipe, it would never see the end of its input.
  SetHandleInformation(child_reads ? ends.write : ends.read, HANDLE_FLAG_INHERIT, 0);
  return ends;
}

// Clearing the handle makes a second call harmless: with output_reader_gone, output.read is closed
// before the start and passed here again at the end.
void close(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

HANDLE child_handle(windows_run_options::handle kind, HANDLE pipe_end) {
  switch (kind) {
    case windows_run_options::handle::null:
      return nullptr;
    case windows_run_options::handle::invalid:
      return INVALID_HANDLE_VALUE;
    default:
      return pipe_end;
  }
}

std::string read_all(HANDLE from) {
  std::string bytes;
  char buffer[4096];
  DWORD count = 0;
  // ReadFile fails once the last writing end is closed, which is the normal end here.
  while (ReadFile(from, buffer, sizeof buffer, &count, nullptr) && count > 0) {
    bytes.append(buffer, count);
  }
  return bytes;
}

void write_all(HANDLE to, const std::string& bytes) {
  DWORD written = 0;
  for (std::size_t done = 0; done < bytes.size(); done += written) {
    if (!WriteFile(to, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                   nullptr)) {
      return;  // the program ended without reading it all
    }
  }
}

}  // namespace

temp_directory::temp_directory() {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; path_.empty(); ++attempt) {
    std::filesystem::path candidate =
        base / ("zoneconv-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount()) + "-" + std::to_string(attempt));
    // False means that the name exists already, so path_ stays empty and the next attempt number
    // is tried; other failures throw.
    if (std::filesystem::create_directory(candidate)) path_ = candidate.string();
  }
}

temp_directory::~temp_directory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string program_path() {
  char self[MAX_PATH + 1];
  DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  return (std::filesystem::path(std::string(self, length)).parent_path() / "zoneconv.exe").string();
}

windows_run_result run_zoneconv_in(const temp_directory& dir, const windows_run_options& options) {
  pipe_ends input = make_pipe(true);
  pipe_ends output = make_pipe(false);
  if (options.output_reader_gone) close(output.read);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_handle(options.input_handle, input.read);
  startup.hStdOutput = child_handle(options.output_handle, output.write);
  // Standard error shares the output pipe, even when the output handle itself is null or invalid.
  startup.hStdError = output.write;
  PROCESS_INFORMATION process{};
  std::string program = program_path();
  std::string command_line = "\"" + program + "\"";
  if (!options.arguments.empty()) command_line += " " + options.arguments;
  if (!CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      dir.path().c_str(), &startup, &process)) {
    throw std::runtime_error("CreateProcess " + program);
  }
  // Only the child holds its ends now, so each pipe ends when the child does.
  close(input.read);
  close(output.write);
  CloseHandle(process.hThread);

  std::thread feeder([&] {
    write_all(input.write, options.input);
    close(input.write);
  });
  windows_run_result result;
  if (output.read != nullptr) result.output = read_all(output.read);
  result.finished = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
  if (!result.finished) TerminateProcess(process.hProcess, 99);
  feeder.join();
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  result.exit_code = code;
  CloseHandle(process.hProcess);
  close(output.read);
  return result;
}

void write_file(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // program starts.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }
