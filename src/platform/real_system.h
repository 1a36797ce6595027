// The operating system itself. Its one implementation is chosen by the
// build: system-posix.cc on Linux and other POSIX systems, system-win32.cc
// on Windows.
#pragma once

#include "platform/system.h"

class real_system final : public system_interface {
 public:
  // Takes standard input and output as they are when the program starts.
  // On POSIX it also holds a closed standard descriptor so that no file the
  // program opens can take its place, and lets SIGPIPE and SIGXFSZ of its
  // own writes pass: a closed pipe or a file-size limit must come back as
  // a failed write (sent by another process, they end the program).
  // Make it before anything else is opened, and before a second thread
  // starts. Its calls keep to the threads of system.h: each is a few
  // requests to the system on the caller's own files, and it holds no state
  // but the standard handles taken here.
  real_system();

  file_id standard_handle(standard_stream stream) override;
  open_file_facts facts_of(file_id file) override;
  directory_entry find_entry(const std::string& name) override;
  std::optional<file_identity> identity_of(const std::string& name) override;
  entry_kind kind_of_entry(file_id directory, const std::string& name) override;
  std::optional<std::string> link_target(const std::string& name) override;
  opened_file open_for_reading(const std::string& name) override;
  opened_file create_for_writing(const std::string& name, file_id keep) override;
  transfer read_file(file_id file, void* buffer, int32_t size) override;
  system_error write_file(file_id file, const char* data, int32_t size) override;
  file_size size_of(file_id file) override;
  transfer read_file_at(file_id file, void* buffer, int32_t size, uint64_t position) override;
  file_size size_at_end(file_id file) override;
  system_error write_file_at(file_id file, const char* data, int32_t size,
                             uint64_t position) override;
  system_error reserve_file_space(file_id file, uint64_t size) override;
  system_error copy_file_data(file_id from, file_id to, uint64_t position, uint64_t size) override;
  system_error flush_file(file_id file) override;
  system_error flush_file_part(file_id file, uint64_t position, uint64_t size) override;
  void drop_cached_data(file_id file) override;
  system_error close_file(file_id file) override;
  opened_file open_directory(const std::string& directory_part) override;
  std::vector<std::string> list_directory(file_id directory,
                                          const std::string& directory_part) override;
  system_error flush_directory(file_id directory, const std::string& directory_part) override;
  system_error flush_file_system(file_id directory, const std::string& name) override;
  opened_file create_exclusive(file_id directory, const std::string& name, file_id like) override;
  opened_file create_unnamed(file_id directory, const std::string& name) override;
  name_hold hold_name(file_id directory, const std::string& name) override;
  void release_name(file_id directory, name_holding& held, const std::string& name) override;
  system_error replace_held(file_id directory, const std::string& from, file_id from_file,
                            name_holding& held, const std::string& to, bool write_through) override;
  bool remove_unless_held(file_id directory, const std::string& name) override;
  system_error remove_file(file_id directory, const std::string& name) override;
  int spare_descriptors() override;
  void end_as_closed_pipe_ends() override;
  executable_facts executable() override;

 private:
  // The standard handles taken at start; no_file where the system could
  // not supply one.
  file_id standard_input_;
  file_id standard_output_;
  file_id standard_error_;
};
