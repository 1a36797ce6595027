// On POSIX: every signal whose default action ends the program (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, the real-time
// signals and the others below; SIGKILL cannot be caught) removes the held
// files, then ends the program as the signal would have, so that its
// parent sees the signal. The handler runs with all of them held back, so
// a second one waits for the first to end the program; and a thread in a
// slot change holds them back too, so the handler never waits for a change
// on its own thread.
//
// A signal that was ignored when the program started (nohup's SIGHUP, the
// SIGINT of a background job) stays ignored. SIGPIPE and SIGXFSZ, which
// the system sends the program itself when it writes a pipe with no reader
// or beyond the file-size limit, leave that write to fail, as the program
// wants it to; sent by another process, they end the program like the
// others, from its start on (fail_own_writes_instead_of_ending).
//
// The faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) and
// SIGABRT, when the program itself caused them, come from a program that
// may not be sound any more: their handler waits only a moment for the
// slot changes of other threads, which may never end, before it removes
// the files and the signal ends the program with its core. A fault in a
// slot change, where the signals are held back, ends the program at once,
// as a crash does.
#include "platform/interrupt.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// The signals that end a program by default, apart from the real-time
// ones, SIGKILL and SIGSTOP. Those of the next list are the faults.
constexpr int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
    SIGXFSZ,   SIGPIPE, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,    SIGABRT,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

bool among(int signal_number, const auto& signals) {
  return std::ranges::find(signals, signal_number) != std::ranges::end(signals);
}

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : ending_signals) sigaddset(&set, signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    sigaddset(&set, signal_number);
  }
  return set;
}

// Sent by the program itself: by the system for one of its own requests
// or faults, or by abort() and raise().
bool sent_by_the_program(const siginfo_t& info) {
  return info.si_code > 0 || info.si_pid == getpid();
}

// The signals this thread let come before its slot change.
thread_local sigset_t mask_before_change;

void remove_held_file(file_id directory, const char* name, const char* component) {
  if (directory == no_file) {
    (void)unlink(name);
  } else {
    (void)unlinkat(static_cast<int>(directory), component, 0);
  }
}

// Until the files are held: SIGPIPE and SIGXFSZ of the program's own
// writes are left to fail them; sent by another process, they end the
// program, as every other ending signal does then by its default action.
extern "C" void end_unless_sent_by_the_program(int signal_number, siginfo_t* info,
                                               void* /*context*/) {
  if (info != nullptr && sent_by_the_program(*info)) return;
  (void)signal(signal_number, SIG_DFL);
  (void)raise(signal_number);  // comes when the handler returns
}

extern "C" void remove_held_files_and_end(int signal_number, siginfo_t* info, void* /*context*/) {
  bool from_the_program = info != nullptr && sent_by_the_program(*info);
  if (from_the_program && (signal_number == SIGPIPE || signal_number == SIGXFSZ)) return;
  bool sound = !(from_the_program && among(signal_number, fault_signals));
  remove_held_files(remove_held_file, sound);
  // Ctrl-C: what was converted, and how to convert the rest.
  if (signal_number == SIGINT) {
    char line[1024];
    if (std::size_t length = interrupted_line(line, sizeof line); length > 0) {
      ssize_t written = write(STDERR_FILENO, line, length);
      (void)written;
    }
  }
  (void)signal(signal_number, SIG_DFL);
  (void)raise(signal_number);  // comes when the handler returns
}

void handle(int signal_number, const struct sigaction& action) {
  struct sigaction before;
  if (sigaction(signal_number, nullptr, &before) != 0) return;
  bool ignored_from_the_start = before.sa_handler == SIG_IGN && signal_number != SIGPIPE &&
                                signal_number != SIGXFSZ;  // which the program ignores itself
  if (!ignored_from_the_start) (void)sigaction(signal_number, &action, nullptr);
}

}  // namespace

void remove_held_files_when_interrupted() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = remove_held_files_and_end;
  action.sa_flags = SA_SIGINFO | SA_RESTART;  // an ignored write's signal restarts others' calls
  action.sa_mask = interrupt_set();
  for (int signal_number : ending_signals) handle(signal_number, action);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    handle(signal_number, action);
  }
}

void remove_held_files_now() { remove_held_files(remove_held_file, false); }

void fail_own_writes_instead_of_ending() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = end_unless_sent_by_the_program;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGPIPE, SIGXFSZ}) (void)sigaction(signal_number, &action, nullptr);
}

std::thread thread_without_interrupts(std::function<void()> run) {
  sigset_t set = interrupt_set();
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
    sigdelset(&set, fault);
  }
  sigset_t before;
  (void)pthread_sigmask(SIG_BLOCK, &set, &before);
  // The new thread starts with this thread's mask.
  struct restored {
    sigset_t& mask;
    ~restored() { (void)pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{before};
  return std::thread(std::move(run));
}

void hold_interrupts_on_this_thread() {
  sigset_t set = interrupt_set();
  (void)pthread_sigmask(SIG_BLOCK, &set, &mask_before_change);
}

void let_interrupts_come_on_this_thread() {
  (void)pthread_sigmask(SIG_SETMASK, &mask_before_change, nullptr);
}

void wait_a_moment() {
  struct timespec moment = {0, 100000};
  (void)nanosleep(&moment, nullptr);
}
