#include "platform/file_closer.h"

#include <new>
#include <system_error>

#include "platform/interrupt.h"

void file_closer::start(int threads, int capacity) {
  if (threads <= 0 || capacity <= 0) return;
  try {
    waiting_.reserve(static_cast<std::size_t>(capacity));
    closers_.reserve(static_cast<std::size_t>(threads));
  } catch (const std::bad_alloc&) {
    return;  // every file closed at once
  }
  std::lock_guard<std::mutex> hold(lock_);
  capacity_ = static_cast<std::size_t>(capacity);
  most_closers_ = static_cast<std::size_t>(threads);
}

void file_closer::close(file_id file) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A closer is made while those made have more files than they can take.
    if (waiting_.size() < capacity_ &&
        (static_cast<std::size_t>(idle_) > waiting_.size() || another_closer())) {
      waiting_.push_back(file);
      given_.notify_one();
      return;
    }
  }
  (void)system_.close_file(file);
}

bool file_closer::another_closer() {
  if (closers_.size() >= most_closers_) return !closers_.empty();
  try {
    // The closers correct no record: they need no numeric mode of their own.
    closers_.push_back(thread_without_interrupts([this] { run(); }));
  } catch (const std::system_error&) {
    most_closers_ = closers_.size();  // the system makes no more
  } catch (const std::bad_alloc&) {
    most_closers_ = closers_.size();  // nor is there memory for more
  }
  return !closers_.empty();
}

void file_closer::close_all() {
  std::unique_lock<std::mutex> hold(lock_);
  closed_.wait(hold, [this] { return waiting_.empty() && closing_ == 0; });
}

void file_closer::stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    capacity_ = 0;  // a file given from now on is closed at once
  }
  given_.notify_all();
  for (std::thread& closer : closers_) closer.join();
  closers_.clear();
}

void file_closer::run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    ++idle_;
    given_.wait(hold, [this] { return !waiting_.empty() || stopping_; });
    --idle_;
    if (waiting_.empty()) return;  // stopping, and every file closed
    file_id file = waiting_.back();
    waiting_.pop_back();
    ++closing_;
    hold.unlock();
    // A failed close frees the descriptor all the same, and the file has
    // no name left to be wrong about.
    (void)system_.close_file(file);
    hold.lock();
    --closing_;
    closed_.notify_all();
  }
}
