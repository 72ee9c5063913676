// The engine's threads: one task run on several threads at once, and the lock for what they share.
// The Windows build's C++ runtime (win32 thread model, for Windows XP) has neither std::thread nor
// std::mutex, so each system has a file of its own (threads_posix.cpp, threads_win32.cpp).
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace update::platform {

// How many threads this process can run at the same moment; at least 1.
unsigned ProcessorCount();

// Calls task(0) to task(workers - 1) at the same time, task(0) on the calling thread and each other
// one on a thread of its own, and returns once every call has returned. A call the system gives no
// thread for is left out, so tasks share their work out among themselves (a common counter) and
// never count on one particular call. An exception that escapes a call is rethrown here once all
// of them have returned (the lowest worker's, when several threw).
void RunInParallel(unsigned workers, const std::function<void(unsigned worker)>& task);

// Suspends the calling thread for at least duration.
void SleepFor(std::chrono::milliseconds duration);

// A lock held by one thread at a time. Not recursive.
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void Lock();
  void Unlock();

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};

class MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace update::platform
