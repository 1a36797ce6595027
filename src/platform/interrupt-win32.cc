// On Windows: Ctrl-C, Ctrl-Break, the closing of the console, and the end
// of the session remove the held files, then leave the event to the
// system, which ends the program. The handler runs on a thread of its own,
// so no thread needs to hold the events back. The files are open with
// FILE_SHARE_DELETE, so that removing them takes effect as soon as the
// program's own handles are gone.
#include "platform/interrupt.h"

#include <windows.h>

namespace {

// By the whole name: the directory is only held open (see system.h).
void remove_held_file(file_id /*directory*/, const char* name, const char* /*component*/) {
  (void)DeleteFileA(name);
}

BOOL WINAPI remove_held_files_on_event(DWORD event) {
  remove_held_files(remove_held_file);
  // Ctrl-C: what was converted, and how to convert the rest.
  if (event == CTRL_C_EVENT) {
    char line[1024];
    if (std::size_t length = interrupted_line(line, sizeof line); length > 0) {
      DWORD written = 0;
      (void)WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written,
                      nullptr);
    }
  }
  return FALSE;  // the system's own handling follows
}

}  // namespace

void remove_held_files_when_interrupted() {
  (void)SetConsoleCtrlHandler(remove_held_files_on_event, TRUE);
}

void remove_held_files_now() { remove_held_files(remove_held_file, false); }

// The console's events come on a thread of their own.
std::thread thread_without_interrupts(std::function<void()> run) {
  return std::thread(std::move(run));
}

void hold_interrupts_on_this_thread() {}
void let_interrupts_come_on_this_thread() {}
void wait_a_moment() { Sleep(0); }
