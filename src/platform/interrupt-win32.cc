// On Windows: Ctrl-C, Ctrl-Break and the closing of the console remove the
// held files, then leave the event to the system, which ends the program.
// The files are open with FILE_SHARE_DELETE, so that removing them takes
// effect as soon as the program's own handles are gone.
#include "platform/interrupt.h"

#include <windows.h>

namespace {

BOOL WINAPI remove_held_files_on_event(DWORD /*event*/) {
  remove_held_files([](const char* name) { (void)DeleteFileA(name); });
  return FALSE;  // the system's own handling follows
}

}  // namespace

void remove_held_files_when_interrupted() {
  (void)SetConsoleCtrlHandler(remove_held_files_on_event, TRUE);
}
