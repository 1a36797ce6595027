// Files that an interrupted program removes: a file that is being written
// under a name of its own, to take its place only when complete, and an
// empty file made to hold a converted file's name, must not be left behind
// by Ctrl-C (SIGINT), SIGTERM or any other signal that ends the program,
// or Ctrl-Break or the closing console on Windows. Each writer holds a
// slot of its own; removing its files is the last thing the program does
// before the system's own handling of the interrupt ends it.
//
// A file is made or put in place only within a change of its slot, which
// an interrupt never splits: the handler waits for a change under way to
// end, and once an interrupt has come no change makes anything more.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "platform/system.h"

constexpr int interrupt_slots = 256;

// From now on an interrupt removes the files held in the slots.
void remove_held_files_when_interrupted();

// Removes the held files now, as an interrupt would, for a program about to
// end at once (memory ran out): from now on every slot change is
// interrupted. This thread may be in a change of its own, which cannot
// end: those under way are waited for a second at most.
void remove_held_files_now();

// What Ctrl-C says on standard error once the held files are removed,
// before the program ends: before, then (when counted) the converted
// files put in place so far, then after, each with its line ends; nothing
// until set. Set on the program's own thread before the interrupts may
// come, and never again.
void say_when_interrupted(const std::string& before, bool counted, const std::string& after);
// A converted file has taken its name; within the slot change that put
// it in place, so that the count an interrupt says is the files there.
void count_put_in_place();
// For the handlers: that line, made without allocating, into buffer (cut
// to its size); its length, 0 when there is none.
std::size_t interrupted_line(char* buffer, std::size_t size);

// The two files a slot may hold.
enum class held_file_kind { temporary, placeholder };

// A change of what one slot holds, from its making to its end; on POSIX
// the interrupts wait meanwhile on this thread.
class slot_change {
 public:
  explicit slot_change(int slot);
  ~slot_change();
  slot_change(const slot_change&) = delete;
  slot_change& operator=(const slot_change&) = delete;

  // An interrupt has come: nothing is to be made or put in place.
  [[nodiscard]] bool interrupted() const { return interrupted_; }

  // The file is to be removed if an interrupt comes; or not any more. The
  // file's directory as system_interface::open_directory opened it, or
  // no_file.
  void hold(held_file_kind kind, file_id directory, const std::string& name) const;
  void release(held_file_kind kind) const;

 private:
  int slot_;
  bool interrupted_;
};

// For the interrupt handlers: from now on every slot change is
// interrupted; waits for those under way to end, then calls remove for
// every held file with its directory, its name and the name's last
// component. A program that is not sound (one that has met a fault of its
// own) may never end a change: it waits about a second at most, for all
// of them together.
void remove_held_files(void (*remove)(file_id directory, const char* name, const char* component),
                       bool sound = true);

// For the tests: when set, called by each side between its two steps, so
// that a test can let the other side run at exactly that moment.
enum class handshake_side { change, handler };
extern void (*between_handshake_steps)(handshake_side side);

// On POSIX, for the real system from the program's start: SIGPIPE and
// SIGXFSZ that the program's own writes cause fail those writes instead
// of ending it; sent by another process, they end it.
void fail_own_writes_instead_of_ending();

// A thread that holds no slot and never takes an interrupt (a closer of
// files): made with the interrupts that come from outside held, so that
// they come to the program's other threads and end it as they would
// without this one. A fault of its own still ends the program as a fault.
// It starts in the system's numeric mode, not the program's: a thread that
// corrects records sets its own (catalogue/x87.h).
std::thread thread_without_interrupts(std::function<void()> run);

// Each system's own part, for interrupt.cc: keeping this thread's
// interrupts waiting and letting them come again, and a short wait.
void hold_interrupts_on_this_thread();
void let_interrupts_come_on_this_thread();
void wait_a_moment();
