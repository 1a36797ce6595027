// The system interface on a POSIX system.
#pragma once

#include "platform/system.h"

class posix_system : public system_interface {
 public:
  // Decides whether descriptors 0 and 1 are open, and holds a closed one so
  // that no file the program opens can take its place. Also ignores
  // SIGPIPE and SIGXFSZ: a closed pipe or a file-size limit must come back
  // as a failed write. Make it before anything else is opened.
  posix_system();

  bool standard_input_available() override;
  transfer read_standard_input(char* buffer, int32_t size) override;
  std::optional<file_kind> standard_output_kind() override;
  int32_t write_standard_output(const char* data, int32_t size) override;
  directory_entry find_entry(const std::string& name) override;
  opened_file open_for_reading(const std::string& name) override;
  opened_file create_for_writing(const std::string& name, file_id keep) override;
  transfer read_file(file_id file, void* buffer, int32_t size) override;
  int32_t write_file(file_id file, const char* data, int32_t size) override;
  file_size size_of(file_id file) override;
  int32_t close_file(file_id file) override;
  std::string executable_path() override;
  uintptr_t load_base() override;

 private:
  bool standard_input_open_;
  bool standard_output_open_;
};
