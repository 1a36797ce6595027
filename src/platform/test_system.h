// A substitute for the operating system in tests: files in memory,
// standard input delivered in chosen pieces, standard output captured, and
// any one operation made to fail on purpose.
//
// It takes calls from several threads at once, as the batch conversion's
// converters make them: every call takes one lock, so calls are carried out
// one at a time, in the order they arrive. With several threads that order
// may change from run to run, and with it the log, the occurrence numbers of
// an operation name that two threads share (such as "write output") and the
// names create_beside gives; an operation on a file that one thread alone
// uses keeps its number. The data members are set before the calls and read
// after them, never while a thread may be calling.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"

struct test_system : system_interface {
  struct file {
    std::string bytes;
    bool directory = false;
    bool read_only = false;
    bool held = false;  // by another program writing it: its lock, its sharing
    file_kind kind = file_kind::disk;
  };

  // Files by name.
  std::map<std::string, std::shared_ptr<file>> files;
  // A name ending in a separator ("out/") names a directory that is there,
  // unless it is one of these.
  std::set<std::string> missing_directories;
  // The names that are symbolic links, each with its target's name. A
  // link is a name in files too, on its target's file, unless it dangles:
  // lookups that follow links find that file.
  std::map<std::string, std::string> links;

  // Standard input: each read returns the next piece (cut to the size
  // asked); when none is left, reads return no bytes.
  bool input_available = true;
  std::vector<std::string> input_pieces;
  int reads_of_input = 0;
  static constexpr file_id input_handle = 0;
  static constexpr file_id output_handle = 1;
  static constexpr file_id error_handle = 2;
  int reads_at_position = 0;    // of files, by read_file_at
  uint64_t copied_bytes = 0;    // by copy_file_data
  uint64_t reserved_bytes = 0;  // by the last reserve_file_space
  // Every flush_file_part's position and size, in order.
  std::vector<std::pair<uint64_t, uint64_t>> flushed_parts;

  // Standard output: everything written, and each write request apart.
  std::optional<file_kind> output_kind = file_kind::pipe;
  std::string output;
  std::vector<std::string> output_writes;

  // The size of every write_file request, in order.
  std::vector<int32_t> file_write_sizes;

  // Standard error: everything written, and whether it is a terminal.
  bool error_is_terminal = false;
  std::string error_output;
  // Whether standard output is a terminal, and what the terminal shows:
  // the writes to each stream that is one, in order.
  bool output_is_terminal = false;
  std::string terminal;

  // An operation as the log names it, with the file it concerns, and
  // which of the operations of that name it is, from 1: {"write file
  // qzc007", 3} is the third block written to qzc007. One more call of
  // some other kind shifts no key.
  struct operation_key {
    std::string name;
    int occurrence = 1;
    auto operator<=>(const operation_key&) const = default;
  };

  // Every operation is counted in operations and named in log. The
  // operations in failures fail with the error code given there; the reads
  // in short_reads deliver at most one byte.
  int operations = 0;
  std::vector<std::string> log;
  std::map<operation_key, int32_t> failures;
  std::set<operation_key> short_reads;
  // When set, each read of a file delivers at most the next of these
  // sizes, round and round, so that records are cut where a test wants.
  std::vector<int32_t> read_size_cycle;

  // The key of the operation numbered n (from 1) in the log.
  operation_key key_of(int n) const;

  // The descriptors the program may still open; replacements made with
  // write_through.
  int spare = 1 << 20;
  int replacements_written_through = 0;

  // A call made just before each operation is carried out, to change files
  // as another program would.
  std::function<void(test_system&, const operation_key& operation)> before_operation;

  file& add_file(const std::string& name, std::string bytes);
  std::string contents(const std::string& name) const;
  bool exists(const std::string& name) const;
  int open_files() const;

  // The standard handles: 0, 1 and 2, and no_file for standard input when
  // it is not available. Their reads and writes are logged as "read
  // input", "write output" and "write error".
  file_id standard_handle(standard_stream stream) override;
  open_file_facts facts_of(file_id id) override;
  directory_entry find_entry(const std::string& name) override;
  std::optional<file_identity> identity_of(const std::string& name) override;
  // By the file's directory flag and kind (a pipe is a FIFO), or links.
  entry_kind kind_of_entry(file_id directory, const std::string& name) override;
  std::optional<std::string> link_target(const std::string& name) override;
  opened_file open_for_reading(const std::string& name) override;
  opened_file create_for_writing(const std::string& name, file_id keep) override;
  transfer read_file(file_id id, void* buffer, int32_t size) override;
  system_error write_file(file_id id, const char* data, int32_t size) override;
  file_size size_of(file_id id) override;
  transfer read_file_at(file_id id, void* buffer, int32_t size, uint64_t position) override;
  file_size size_at_end(file_id id) override { return size_of(id); }
  system_error write_file_at(file_id id, const char* data, int32_t size,
                             uint64_t position) override;
  // Logged as "reserve NAME".
  system_error reserve_file_space(file_id id, uint64_t size) override;
  system_error copy_file_data(file_id from, file_id to, uint64_t position, uint64_t size) override;
  system_error flush_file(file_id id) override;
  // Logged as "flush part NAME".
  system_error flush_file_part(file_id id, uint64_t position, uint64_t size) override;
  // Logged as "drop cache NAME".
  void drop_cached_data(file_id id) override;
  system_error close_file(file_id id) override;
  // The directory of the converted files: made like a file open on it,
  // closed by close_file. The calls that take one refuse, with error 6,
  // one that is not open.
  opened_file open_directory(const std::string& directory_part) override;
  std::vector<std::string> list_directory(file_id directory,
                                          const std::string& directory_part) override;
  system_error flush_directory(file_id directory, const std::string& directory_part) override;
  // Logged as "flush file system NAME".
  system_error flush_file_system(file_id directory, const std::string& name) override;
  // A name made beside a converted file (temporary_name.h) is logged as
  // "create beside" the converted file's name (its stem without the mark),
  // and the file made under the stem and a count of its own, from 1
  // ("qzc007.zoneconv-1"), so that a test can name it in advance.
  // Permissions play no part here.
  opened_file create_exclusive(file_id directory, const std::string& name, file_id like) override;
  opened_file create_unnamed(file_id directory, const std::string& name) override;
  name_hold hold_name(file_id directory, const std::string& name) override;  // "claim"
  void release_name(file_id directory, name_holding& held, const std::string& name) override;
  system_error replace_held(file_id directory, const std::string& from, file_id from_file,
                            name_holding& held, const std::string& to, bool write_through) override;
  bool remove_unless_held(file_id directory, const std::string& name) override;  // "remove left"
  system_error remove_file(file_id directory, const std::string& name) override;
  int spare_descriptors() override;
  // Only said: the test goes on.
  bool ended_as_closed_pipe = false;
  void end_as_closed_pipe_ends() override { ended_as_closed_pipe = true; }
  executable_facts executable() override;

  // A failure with the words the POSIX system has for the errno behind
  // its code.
  static system_error error_of(int32_t code);

 private:
  // Recursive, since before_operation calls back while an operation holds
  // it. A copy gets a lock of its own.
  struct call_lock {
    std::recursive_mutex mutex;
    call_lock() = default;
    call_lock(const call_lock& /*other*/) {}
    // NOLINTNEXTLINE(cert-oop54-cpp): nothing is copied, so nothing is lost to itself
    call_lock& operator=(const call_lock& /*other*/) { return *this; }
  };
  mutable call_lock lock_;
  [[nodiscard]] std::lock_guard<std::recursive_mutex> hold() const {
    return std::lock_guard<std::recursive_mutex>(lock_.mutex);
  }

  struct open_file {
    std::string name;
    std::shared_ptr<file> target;
    uint64_t position = 0;
  };
  std::map<file_id, open_file> open;
  file_id next_id = 10;
  int temporaries_ = 0;
  std::size_t file_reads_ = 0;  // the place in read_size_cycle

  std::map<std::string, int> occurrences_;
  operation_key current_;  // the operation being carried out

  // Whether directory is no_file or a directory open_directory opened.
  bool directory_usable(file_id directory) const;
  // Counts an operation; the injected error when it is one to fail.
  system_error operation(const std::string& name);
  // Standard input and the two output streams, for read_file and write_file.
  transfer read_standard_input(char* buffer, int32_t size);
  system_error write_standard_stream(file_id id, const char* data, int32_t size);
  // The most bytes that the read being carried out may deliver.
  int32_t read_limit(int32_t size) const;
};
