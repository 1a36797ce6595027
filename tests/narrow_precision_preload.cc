// Preloaded into the program under test (LD_PRELOAD): its first thread,
// and every thread it creates, starts in the narrow precision mode before
// any code of the program runs on it, as the threads of a 32-bit Windows
// process start at 53-bit precision.
#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <new>

#include "narrow_precision_mode.h"

namespace {

struct thread_start {
  void* (*routine)(void*);
  void* argument;
};

void* start_narrow(void* start) {
  thread_start own = *static_cast<thread_start*>(start);
  delete static_cast<thread_start*>(start);
  enter_narrow_precision_mode();
  return own.routine(own.argument);
}

// Before the program's own constructors and main.
__attribute__((constructor)) void narrow_first_thread() { enter_narrow_precision_mode(); }

}  // namespace

// Takes the place of the C library's, which it calls with a routine that
// enters the mode first. (The C library's parameter names are reserved.)
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) {
  using create_function = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto create = reinterpret_cast<create_function>(dlsym(RTLD_NEXT, "pthread_create"));
  auto* start = new (std::nothrow) thread_start{routine, argument};
  if (start == nullptr) return EAGAIN;
  int error = create(thread, attributes, start_narrow, start);
  if (error != 0) delete start;
  return error;
}
