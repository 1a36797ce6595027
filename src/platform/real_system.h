// The operating system itself. Its one implementation is chosen by the
// build: system-posix.cc on Linux and other POSIX systems, system-win32.cc
// on Windows.
#pragma once

#include "platform/system.h"

class real_system final : public system_interface {
 public:
  // Takes standard input and output as they are when the program starts.
  // On POSIX it also holds a closed standard descriptor so that no file the
  // program opens can take its place, and ignores SIGPIPE and SIGXFSZ: a
  // closed pipe or a file-size limit must come back as a failed write.
  // Make it before anything else is opened, and before a second thread
  // starts. Its calls keep to the threads of system.h: each is a few
  // requests to the system on the caller's own files, and it holds no state
  // but the standard handles taken here.
  real_system();

  bool standard_input_available() override;
  transfer read_standard_input(char* buffer, int32_t size) override;
  std::optional<file_kind> standard_output_kind() override;
  std::optional<file_identity> standard_output_identity() override;
  int32_t write_standard_output(const char* data, int32_t size) override;
  directory_entry find_entry(const std::string& name) override;
  opened_file open_for_reading(const std::string& name) override;
  opened_file create_for_writing(const std::string& name, file_id keep) override;
  transfer read_file(file_id file, void* buffer, int32_t size) override;
  int32_t write_file(file_id file, const char* data, int32_t size) override;
  file_size size_of(file_id file) override;
  transfer read_file_at(file_id file, void* buffer, int32_t size, uint64_t position) override;
  file_size size_at_end(file_id file) override;
  int32_t write_file_at(file_id file, const char* data, int32_t size, uint64_t position) override;
  int32_t close_file(file_id file) override;
  bool standard_error_is_terminal() override;
  int32_t write_standard_error(const char* data, int32_t size) override;
  bool designates_open_file(const std::string& name, file_id file) override;
  std::optional<file_identity> identity_of(const std::string& name) override;
  opened_file open_directory(const std::string& directory_part) override;
  temporary_file create_beside(file_id directory, const std::string& name) override;
  std::vector<std::string> find_temporaries(file_id directory,
                                            const std::string& directory_part) override;
  std::string temporary_stem(const std::string& name) override;
  bool remove_if_left(file_id directory, const std::string& temporary) override;
  name_claim claim_name(file_id directory, const std::string& name) override;
  int32_t replace_claimed(file_id directory, const std::string& from, file_id from_file,
                          name_claim& claim, const std::string& to, bool write_through) override;
  void end_claim(file_id directory, name_claim& claim, const std::string& name) override;
  int32_t flush_file(file_id file) override;
  int32_t flush_directory(file_id directory, const std::string& directory_part) override;
  int32_t remove_file(file_id directory, const std::string& name) override;
  int spare_descriptors() override;
  std::string reason_for(int32_t code) override;
  void end_as_closed_pipe_ends() override;
  std::string executable_path() override;
  uintptr_t load_base() override;

 private:
  // The standard handles taken at start; no_file where the system could
  // not supply one.
  file_id standard_input_;
  file_id standard_output_;
  file_id standard_error_;
};
