# What the POSIX layer takes from the system where the system has it, and
# what it takes instead where not. Each result stays in the cache, so a
# build can be given a fallback where the system has the first choice too:
# -DZONECONV_HAVE_OFD_LOCKS=OFF -DZONECONV_HAVE_EXECUTABLE_START=OFF
# -DZONECONV_HAVE_O_TMPFILE=OFF
# -DZONECONV_EXECUTABLE_LINK= (the "posix-fallbacks" preset). Sets
# posix_feature_definitions, for the POSIX layer and the tests that meet
# its choices.
include(CheckCXXSourceCompiles)
include(CheckCXXSymbolExists)
set(posix_feature_definitions "")
set(posix_feature_libraries "")

# The converted file's lock against other writers. An open-file-description
# lock is met by a second open in the same process as well as by another
# process; so is a flock() lock, on Linux and on the BSDs, which had it
# first. Without either, nothing would keep a second writer out.
check_cxx_symbol_exists(F_OFD_SETLK fcntl.h ZONECONV_HAVE_OFD_LOCKS)
if(NOT ZONECONV_HAVE_OFD_LOCKS)
  check_cxx_symbol_exists(flock sys/file.h ZONECONV_HAVE_FLOCK)
  if(NOT ZONECONV_HAVE_FLOCK)
    message(FATAL_ERROR "This system has neither F_OFD_SETLK in <fcntl.h> nor flock() in "
      "<sys/file.h>: zoneconv has no way to keep other writers out of a converted file.")
  endif()
  message(STATUS "Converted files locked with flock(), not F_OFD_SETLK")
  list(APPEND posix_feature_definitions ZONECONV_LOCK_WITH_FLOCK)
endif()

# A scratch file that no name leads to, which nothing can leave behind:
# Linux's O_TMPFILE; elsewhere a file made under a name and removed at
# once.
check_cxx_symbol_exists(O_TMPFILE fcntl.h ZONECONV_HAVE_O_TMPFILE)
if(NOT ZONECONV_HAVE_O_TMPFILE)
  message(STATUS "Scratch files made under a name and removed at once, not by O_TMPFILE")
  list(APPEND posix_feature_definitions ZONECONV_UNNAMED_BY_REMOVAL)
endif()

# The load base, from which the failure report counts its addresses: the
# linkers' own symbol for the start of the executable (GNU ld, gold and
# lld define it), or else what dladdr() says of an object of the program.
check_cxx_source_compiles([[
extern "C" char __executable_start;
int main() { return &__executable_start == nullptr; }
]] ZONECONV_HAVE_EXECUTABLE_START)
if(NOT ZONECONV_HAVE_EXECUTABLE_START)
  set(CMAKE_REQUIRED_LIBRARIES ${CMAKE_DL_LIBS})
  check_cxx_source_compiles([[
#include <dlfcn.h>
static const char in_the_program = 0;
int main() { Dl_info info; return dladdr(&in_the_program, &info) == 0; }
]] ZONECONV_HAVE_DLADDR)
  unset(CMAKE_REQUIRED_LIBRARIES)
  if(NOT ZONECONV_HAVE_DLADDR)
    message(FATAL_ERROR "The linker defines no __executable_start and the system has no "
      "dladdr(): zoneconv has no way to find its load base for the failure report.")
  endif()
  message(STATUS "Load base found by dladdr(), not __executable_start")
  list(APPEND posix_feature_definitions ZONECONV_LOAD_BASE_BY_DLADDR)
  set(posix_feature_libraries ${CMAKE_DL_LIBS})
endif()

# The program's own file name, which the failure report shows, is read from
# the link the system keeps to the running executable. Linux has one at
# /proc/self/exe; elsewhere, or when it cannot be read, the report names
# the program "zoneconv".
if(CMAKE_SYSTEM_NAME MATCHES "^(Linux|Android)$")
  set(link /proc/self/exe)
else()
  set(link "")
endif()
set(ZONECONV_EXECUTABLE_LINK "${link}" CACHE STRING
  "A link to the running program's executable, for its name in the failure report; empty for none")
if(ZONECONV_EXECUTABLE_LINK)
  list(APPEND posix_feature_definitions "ZONECONV_EXECUTABLE_LINK=\"${ZONECONV_EXECUTABLE_LINK}\"")
else()
  message(STATUS "No link to the running executable: the failure report names the program zoneconv")
endif()
