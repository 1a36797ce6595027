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

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // A character or a block device, where the entry tells (on Windows only
  // the opened file's kind does).
  bool device = false;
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

// What makes a file the same file under any of its names: its device and
// inode on POSIX, its volume and file index on Windows.
struct file_identity {
  uint64_t device = 0;
  uint64_t index = 0;
  auto operator<=>(const file_identity&) const = default;
};

// A converted file's name held against other conversions while a zone is
// converted into it.
struct [[nodiscard]] name_claim {
  file_id handle = no_file;  // what holds the name; no_file when nothing there can be held
  int32_t error = 0;
  bool in_use = false;   // another conversion is writing the file (error 32)
  bool created = false;  // there was no file: the claim made it, empty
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
  // The identity of the file standard output is (see identity_of);
  // nothing when the system cannot tell.
  [[nodiscard]] virtual std::optional<file_identity> standard_output_identity() = 0;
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
  // One write of all the bytes at position, over what the file holds there;
  // the file's own position plays no part. For a file's header, written
  // again once what follows it is known.
  [[nodiscard]] virtual int32_t write_file_at(file_id file, const char* data, int32_t size,
                                              uint64_t position) = 0;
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
  // The identity of the file name designates, following links; nothing
  // when there is no such file.
  virtual std::optional<file_identity> identity_of(const std::string& name) = 0;
  // The directory of the converted files, opened once for the run and
  // closed with close_file ("out/", or "" for the current one). The calls
  // below take it as directory and look the last component of their
  // names up there, so that a path that changes meanwhile (a symbolic
  // link switched to another directory) cannot part a zone's files between
  // two directories; no_file looks the whole name up. Where the system
  // has no such lookup, the directory is held open and names are looked
  // up whole.
  virtual opened_file open_directory(const std::string& directory_part) = 0;
  // Creates a new empty file for writing in the directory of name, under a
  // name no file had: name, or as much of its last component as the
  // system's name limit leaves room for with a hash of the rest, and a
  // suffix of its own. The file is held against other writers while it is
  // open, so that it is never taken for one a killed run left behind.
  virtual temporary_file create_beside(file_id directory, const std::string& name) = 0;
  // The files of the directory that directory_part names whose names are
  // those of create_beside, each as directory_part and its name; and the
  // part of such a name before the digits that tell them apart, the same
  // for every file made beside one converted file and for no other.
  virtual std::vector<std::string> find_temporaries(file_id directory,
                                                    const std::string& directory_part) = 0;
  [[nodiscard]] virtual std::string temporary_stem(const std::string& name) = 0;
  // Removes such a file unless a conversion is still writing it; whether
  // it was removed.
  virtual bool remove_if_left(file_id directory, const std::string& temporary) = 0;
  // Holds the name against other conversions, as a dialogue holds the
  // converted file it writes: the file of that name is opened for writing
  // without being changed (so a file the dialogue may not write is refused
  // as the dialogue refuses it), or made empty when there is none. A name
  // that is a symbolic link, a pipe or a device is not held: what takes
  // its place is the link or the node itself.
  virtual name_claim claim_name(file_id directory, const std::string& name) = 0;
  // Puts the file from, made by create_beside and still open as from_file,
  // in the place of the claimed name to in one step, replacing what is
  // there, and ends the claim. The new file gets the permissions of the
  // file it replaces, and stays open and held until after the step, for
  // close_file. write_through waits until the system has recorded the new
  // name where it can do so for the one request. After a failure the
  // claim stays, for end_claim.
  [[nodiscard]] virtual int32_t replace_claimed(file_id directory, const std::string& from,
                                                file_id from_file, name_claim& claim,
                                                const std::string& to, bool write_through) = 0;
  // Ends a claim without replacing: a file the claim made is removed.
  virtual void end_claim(file_id directory, name_claim& claim, const std::string& name) = 0;
  // Writes what the system holds of the file's data to stable storage;
  // and the entries of the directory (nothing to do where replace_claimed
  // writes through).
  [[nodiscard]] virtual int32_t flush_file(file_id file) = 0;
  [[nodiscard]] virtual int32_t flush_directory(file_id directory,
                                                const std::string& directory_part) = 0;
  [[nodiscard]] virtual int32_t remove_file(file_id directory, const std::string& name) = 0;
  // How many more files the program may have open at once: what its
  // limit leaves beside those open now.
  [[nodiscard]] virtual int spare_descriptors() = 0;
  // The system's own words for the failure of the last request of this
  // thread that failed, with code: strerror of its errno on POSIX,
  // FormatMessageA of the code on Windows ("File too large").
  [[nodiscard]] virtual std::string reason_for(int32_t code) = 0;

  // Ends the program as a program that writes a pipe whose reader has gone
  // ends (SIGPIPE on POSIX, so that a pipeline sees it); returns where the
  // system has no such end, and the program ends with status 1.
  virtual void end_as_closed_pipe_ends() = 0;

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

// Whether the dialogue's file interface refuses name for its length: it
// takes names of at most 259 characters, as the Windows interface it was
// made for. Windows refuses longer names itself, so there this is never
// true; elsewhere the dialogue refuses them as Windows would. The batch
// conversion keeps to the system's own limits alone.
bool beyond_dialogue_name_length(const std::string& name);

// A last component as the file system compares names: unchanged on
// POSIX; on Windows, whose names ignore case, with its ASCII letters in
// lower case. From any thread.
std::string component_as_compared(std::string_view component);

// The last component of a path as the system writes paths: what follows
// the last '/' on POSIX, the last '\' or '/' on Windows. From any thread.
std::string_view last_path_component(std::string_view path);
