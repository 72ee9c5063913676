// A thread that runs one blocking call at a time for the caller, whose own thread keeps calling an
// idle hook while it waits: the Windows transport's calls block, and the window must stay alive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace update {

class WorkerThread {
 public:
  WorkerThread();
  // Waits for a call still running, then ends the thread.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Runs call on the worker and calls idle on this thread every interval until it has returned.
  // An exception from call is rethrown here. When idle throws, cancel runs (it must make call
  // return soon), the call is waited for, and idle's exception is rethrown unchanged.
  void Run(const std::function<void()>& call, const std::function<void()>& idle,
           const std::function<void()>& cancel, std::chrono::milliseconds interval);

 private:
  void Loop();
  void WaitUntilDone(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable changed_;
  const std::function<void()>* task_ = nullptr;  // set while a call is pending or running
  std::exception_ptr failure_;
  bool quit_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace update
