// The operating system as the program sees it: a few primitives on files,
// directories, the standard streams and the program's own executable. The
// policy above them (the converted-file protocol, converted_file_protocol.h;
// the dialogue's and the batch's use of files) is written once, over these.
// The real system is real_system (real_system.h); the tests substitute
// test_system to script and record calls.
//
// Every failed request gives a system_error (system_error.h): the kind of
// failure, which the policy above branches on; a Windows system error
// code (Windows' own on Windows, errno turned into one on POSIX, never a
// raw errno: the messages of the failure report depend on it); and the
// system's own words, made where the request failed. A request that
// gives a value back gives a system_result (system_result.h).
//
// Threads: the batch conversion's converters make the file calls from
// threads of their own, while the program's own thread writes standard
// output and standard error. So every call below may be made from several
// threads at once, with these limits: an open file is used by one thread
// at a time (the one that opened it, in this program), but for
// read_file_at and write_file_at, which several threads may call at once
// on one file, each writing a range of its own (the converters, into the
// table of many zones and its scratch file of sorted runs, and the merge
// of those runs);
// each standard
// stream is used by one thread at a time; spelled_in_ansi_character_set is
// called only while no other thread of the program runs. An
// implementation that cannot keep to this must say so, and refuse loudly
// rather than race. No call keeps state of its own between calls.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_error.h"
#include "platform/system_result.h"

using file_id = intptr_t;  // an open file, as the system knows it
constexpr file_id no_file = -1;

enum class file_kind { disk, character_device, pipe, unknown };

enum class standard_stream { input, output, error };

// What a directory entry is, a symbolic link as itself rather than what it
// designates; absent when there is no entry (or it cannot be looked at).
enum class entry_kind {
  absent,
  regular,
  directory,
  symbolic_link,
  fifo,
  socket,
  character_device,
  block_device,
  other
};

// Whether a converted file may never take the place of an entry of this
// kind: anything but a regular file, a directory (which the system
// refuses in its own words) and no entry at all.
constexpr bool refused_as_not_regular(entry_kind kind) {
  return kind != entry_kind::absent && kind != entry_kind::regular && kind != entry_kind::directory;
}

// A read: the bytes moved (system_result.h).
using transfer = system_result<int32_t>;

// A file just opened; name is the one it was made under where the call
// chooses (create_exclusive), else empty.
struct opened_handle {
  file_id handle = no_file;
  file_kind kind = file_kind::unknown;
  std::string name;
};
using opened_file = system_result<opened_handle>;

struct [[nodiscard]] directory_entry {
  bool found = false;
  bool directory = false;
  uint64_t size = 0;  // in bytes, of a file
  // A character or a block device, where the entry tells (on Windows only
  // the opened file's kind does).
  bool device = false;
};

// In bytes.
using file_size = system_result<uint64_t>;

// What makes a file the same file under any of its names: its device and
// inode on POSIX, its volume and file index on Windows.
struct file_identity {
  uint64_t device = 0;
  uint64_t index = 0;
  auto operator<=>(const file_identity&) const = default;
};

// What the system tells of an open file: its kind (nothing when it cannot
// tell), whether it is a terminal (a console on Windows), and its identity
// (nothing when it cannot tell: wine for a standard handle made from a
// Linux descriptor).
struct open_file_facts {
  std::optional<file_kind> kind;
  bool terminal = false;
  std::optional<file_identity> identity;
};

// A name held against other writers (see hold_name).
struct name_holding {
  file_id handle = no_file;  // what holds the name; no_file when nothing there can be held
  bool in_use = false;       // refused: another writer holds it (error 32)
  bool created = false;      // there was no file: the hold made it, empty
  // What is at the name when it is no regular file (a symbolic link, a
  // pipe, a device, a socket), which is then neither held nor to be
  // replaced; absent otherwise.
  entry_kind not_regular = entry_kind::absent;
};
using name_hold = system_result<name_holding>;

// The program's own executable: its full file name and its load base.
struct executable_facts {
  std::string path;
  uintptr_t load_base = 0;
};

class system_interface {
 public:
  virtual ~system_interface() = default;

  // The standard streams. A stream's handle, taken when the program
  // started, or no_file when the system could not supply it; a read or a
  // write of no_file fails with error 6. One thread at a time per stream:
  // two writes at once may interleave their bytes. A read of no bytes and
  // no error is the end of input.
  [[nodiscard]] virtual file_id standard_handle(standard_stream stream) = 0;
  // Its kind, whether it is a terminal, its identity. From any thread.
  virtual open_file_facts facts_of(file_id file) = 0;

  // The file calls, from here to close_file: from any thread, at once,
  // each thread on files it opened itself.

  // The directory entry of a name, following links.
  virtual directory_entry find_entry(const std::string& name) = 0;
  // The identity of the file name designates, following links; nothing
  // when there is no such file.
  virtual std::optional<file_identity> identity_of(const std::string& name) = 0;
  // What the entry of name is, its last component not followed when it is
  // a symbolic link (its directory part is): looked up in directory as the
  // directory calls below look names up, no_file for the whole name.
  virtual entry_kind kind_of_entry(file_id directory, const std::string& name) = 0;
  // The target of the symbolic link name, named from where the program
  // runs (a relative target behind the link's directory part); nothing
  // when name is no symbolic link, or where the system cannot tell
  // (Windows: the batch then finds no file by a link that dangles).
  virtual std::optional<std::string> link_target(const std::string& name) = 0;

  // Opens an existing file for reading only; others may go on reading and
  // writing it.
  virtual opened_file open_for_reading(const std::string& name) = 0;
  // Creates or empties a file for writing only, holding a disk file
  // against other writers (a lock on POSIX, the file's sharing on Windows). Refused with
  // error 32 when the name is the file `keep` is open on, before anything
  // is emptied. Only a disk file is emptied. Leaves nothing open on failure.
  virtual opened_file create_for_writing(const std::string& name, file_id keep) = 0;

  // One read request of up to size bytes; one write of all of them,
  // retried where the system moves fewer or is interrupted. On failure a
  // write may have moved some of the bytes.
  virtual transfer read_file(file_id file, void* buffer, int32_t size) = 0;
  virtual system_error write_file(file_id file, const char* data, int32_t size) = 0;
  virtual file_size size_of(file_id file) = 0;
  // The same for a disk file, by its cheapest requests: one read request
  // at position, which the program keeps itself, and the size as the
  // system finds the file's end now. The file's own position plays no part.
  virtual transfer read_file_at(file_id file, void* buffer, int32_t size, uint64_t position) = 0;
  virtual file_size size_at_end(file_id file) = 0;
  // One write of all the bytes at position, over what the file holds there;
  // the file's own position plays no part. For a file's header, written
  // again once what follows it is known.
  virtual system_error write_file_at(file_id file, const char* data, int32_t size,
                                     uint64_t position) = 0;
  // Makes the file size bytes long, every block of it allocated, so that
  // writes within it cannot fail for want of space; fails where the
  // system cannot allocate ahead (then nothing need have changed).
  virtual system_error reserve_file_space(file_id file, uint64_t size) = 0;
  // Copies the first size bytes of from, a disk file open for reading, to
  // to at position, over what to holds there: by the system's own copy
  // where it has one (copy_file_range on Linux, which need not pass the
  // bytes through the program), else by reads and writes. Both files'
  // own positions play no part; size and position are 64-bit, as files
  // may pass 4 GiB. On failure some of the bytes may have been copied.
  virtual system_error copy_file_data(file_id from, file_id to, uint64_t position,
                                      uint64_t size) = 0;
  // Writes what the system holds of the file's data to stable storage.
  virtual system_error flush_file(file_id file) = 0;
  // Writes the file's data from position on, size bytes (none for 0), to
  // stable storage and waits for it, so that a later flush_file has less
  // to do; the file's own records (its size, where its blocks lie) are
  // left to flush_file, which is still needed. A failure here may not be
  // told again by flush_file, so it fails the file. Where the system has
  // no such call, does nothing and succeeds.
  virtual system_error flush_file_part(file_id file, uint64_t position, uint64_t size) = 0;
  // Asks the system to let go of what it holds in memory of the file's
  // data, when the system can tell that none of it waits to be written
  // out (writing it out first would cost more than the memory is worth);
  // the data stay as they are. A hint: nothing where the system cannot
  // tell, or has no such call.
  virtual void drop_cached_data(file_id file) = 0;
  // The file is closed even when this fails.
  virtual system_error close_file(file_id file) = 0;

  // The directory calls, for the converted-file protocol: from any thread,
  // at once, like the file calls.
  //
  // A directory opened once for a run and closed with close_file ("out/",
  // or "" for the current one). The calls below take it as directory and
  // look the last component of their names up there, so that a path that
  // changes meanwhile (a symbolic link switched to another directory)
  // cannot part a zone's files between two directories; no_file looks the
  // whole name up. Where the system has no such lookup (Windows), the
  // directory is held open against its removal and renaming, and names
  // are looked up whole.
  virtual opened_file open_directory(const std::string& directory_part) = 0;
  // The names of the entries of the directory that directory_part names,
  // each as directory_part and its name, but for "." and ".." and, where
  // the listing tells, the directories. Empty when it cannot be listed.
  virtual std::vector<std::string> list_directory(file_id directory,
                                                  const std::string& directory_part) = 0;
  // Writes the directory's entries to stable storage; nothing to do where
  // replace_held writes each new name through itself (Windows). A
  // directory that may be written and searched but not read cannot be
  // opened to be flushed: refused with error 5.
  virtual system_error flush_directory(file_id directory, const std::string& directory_part) = 0;
  // Writes everything the system holds for the file system that name, a
  // file in directory, lies on to stable storage, directories' entries
  // and all (syncfs on Linux): the way to a new name's durability where
  // flush_directory is refused. Where replace_held writes each new name
  // through itself (Windows), nothing to do.
  virtual system_error flush_file_system(file_id directory, const std::string& name) = 0;

  // Creates a new empty file for reading and writing under name, failing with error 80
  // when there is an entry of that name, and holds it against other writers
  // while it is open (a lock taken before any other run can see it unheld;
  // the sharing on Windows, which lets it be removed while open). The
  // result names the file made: name (the substitute of the tests makes
  // names of its own). Its permissions are those of like, an open file
  // (the one it is to replace, which other threads may be using), from
  // before any byte is written: made no wider, then set, its group's
  // bits only when the file has like's group or can be given it; with no_file,
  // the system's own for a new file (0666 under the umask on POSIX).
  // Windows gives a new file its directory's permissions either way.
  virtual opened_file create_exclusive(file_id directory, const std::string& name,
                                       file_id like) = 0;
  // Creates a new empty file for reading and writing, open to this
  // program alone, that no name leads to, for scratch data: nothing of it
  // remains once it is closed or the program ends, however it ends (a
  // kill or a crash too). On the file system of directory (the run's, as
  // above), so that its data may be as large as what is converted there.
  // Where the system makes files without names (Linux's O_TMPFILE), name
  // plays no part. Elsewhere the file is made under name, a name as
  // create_exclusive takes and the caller draws again when it is taken
  // (error 80), and removed at once (POSIX: a crash between the two leaves
  // a file that a later run knows by its name for one left), or removed by
  // the system as its last handle closes (Windows' FILE_FLAG_DELETE_ON_CLOSE).
  virtual opened_file create_unnamed(file_id directory, const std::string& name) = 0;
  // Holds name against other writers, as the dialogue holds the converted
  // file it writes: the file of that name is opened for writing without
  // being changed (so a file the dialogue may not write is refused as the
  // dialogue refuses it), or made empty when there is none. Only a regular
  // file is held: a name that is a symbolic link (dangling or not), a
  // pipe, a socket or a device is refused (handle no_file, not_regular its
  // kind, no error), looked at without being opened where the system can
  // tell, and left as it is.
  virtual name_hold hold_name(file_id directory, const std::string& name) = 0;
  // Lets the name go: a file the hold made is removed while it is still
  // the one made, and the hold's handle closed.
  virtual void release_name(file_id directory, name_holding& held, const std::string& name) = 0;
  // Puts the file from, still open as from_file, in the place of the held
  // name to in one step, replacing what is there. What holds to is closed
  // before the step where the system cannot replace a file open; elsewhere
  // it stays open after the step as held.handle, the replaced file with no
  // name any more, for close_file (whose last close lets go of its data).
  // The new file gets the permissions of the file it replaces,
  // and stays open and held until after the step, for close_file.
  // write_through waits until the system has recorded the new name where
  // it can do so for the one request (MoveFileExA's write-through). After
  // a failure the hold stays, or what is left of it, for release_name.
  virtual system_error replace_held(file_id directory, const std::string& from, file_id from_file,
                                    name_holding& held, const std::string& to,
                                    bool write_through) = 0;
  // Removes the regular file name unless a writer holds it (its lock, its
  // sharing); whether it was removed.
  virtual bool remove_unless_held(file_id directory, const std::string& name) = 0;
  virtual system_error remove_file(file_id directory, const std::string& name) = 0;

  // The process. How many more files the program may have open at once:
  // what its limit leaves beside those open now.
  [[nodiscard]] virtual int spare_descriptors() = 0;
  // Ends the program as a program that writes a pipe whose reader has gone
  // ends (SIGPIPE on POSIX, so that a pipeline sees it); returns where the
  // system has no such end, and the program ends with status 1.
  virtual void end_as_closed_pipe_ends() = 0;
  // The program's own executable. From any thread, at once.
  [[nodiscard]] virtual executable_facts executable() = 0;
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

// The part of the names made beside the converted file name before the
// digits that tell them apart (temporary_name.h), within the system's own
// limits of names: the same for every file made beside one converted file
// and for no other. From any thread.
std::string temporary_stem_of(const std::string& name);
