// A thread that runs one blocking call at a time for the caller, whose own thread keeps calling an
// idle hook while it waits: the Windows transport's calls block, and the window must stay alive.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace update {

class WorkerThread {
 public:
  // Throws EOutOfResources with the system's text when the system gives no thread.
  WorkerThread();
  // Ends the thread (no call is running then: Run returns only once its call has).
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Runs call on the worker and calls idle on this thread every interval until it has returned.
  // An exception from call is rethrown here. When idle throws, cancel runs (it must make call
  // return soon), the call is waited for, and idle's exception is rethrown unchanged.
  void Run(const std::function<void()>& call, const std::function<void()>& idle,
           const std::function<void()>& cancel, std::chrono::milliseconds interval);

 private:
  struct Native;
  static unsigned long __stdcall Loop(void* self);
  void WaitUntilDone();

  const std::function<void()>* task_ = nullptr;  // null with the start signal: the thread ends
  std::exception_ptr failure_;
  std::unique_ptr<Native> native_;
};

}  // namespace update
