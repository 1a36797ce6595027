// The last close of a replaced converted file lets go of its data: the
// system frees its cached pages and its blocks on the thread that closes
// it, about 3.5 ms for a zone of 100,000 records on Linux, more than the
// rest of the zone's system calls together. Closers on threads of their
// own take those closes off the converters' way while they go on to the
// next zone.
//
// A closer's thread is made only when a file is given and every closer
// made is busy, so that a run that replaces nothing makes none. The files
// waiting to be closed still count against the process's limit of open
// files, so at most `capacity` wait at once; beyond that, or where no
// closer's thread can be made, a file is closed at once on the thread
// that gives it.
// A file once given is closed whatever comes; nothing said depends on it,
// since it has no name any more.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/system.h"

class file_closer {
 public:
  explicit file_closer(system_interface& system) : system_(system) {}
  file_closer(const file_closer&) = delete;
  file_closer& operator=(const file_closer&) = delete;
  ~file_closer() { stop(); }

  // Lets up to threads closers run, and at most capacity files wait for
  // them. Once, before any file is given.
  void start(int threads, int capacity);
  // Closes file, on a closer's thread where one has room; from any thread.
  void close(file_id file);
  // Returns once every file given so far is closed, so that their
  // descriptors are free again.
  void close_all();
  // Closes every file given, then ends the closers.
  void stop();

 private:
  // Under the lock: makes a closer's thread if one more may run; whether
  // any runs.
  bool another_closer();
  void run();

  system_interface& system_;
  std::mutex lock_;
  std::condition_variable given_;
  std::condition_variable closed_;
  std::vector<file_id> waiting_;  // never beyond its capacity: nothing allocated once started
  std::size_t capacity_ = 0;
  std::size_t most_closers_ = 0;
  int idle_ = 0;     // closers waiting for a file
  int closing_ = 0;  // files taken by a closer and not yet closed
  bool stopping_ = false;
  std::vector<std::thread> closers_;
};
