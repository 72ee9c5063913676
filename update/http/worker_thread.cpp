// See worker_thread.h.
#include "update/http/worker_thread.h"

#include <utility>

namespace update {

// Hands one task at a time to a single thread through task_, guarded by mutex_. Run sets it; Loop
// runs it and resets it to null, which means done. Both sides wait on changed_, so each change
// notifies all.
WorkerThread::WorkerThread() : thread_([this] { Loop(); }) {}

WorkerThread::~WorkerThread() {
  {
    std::unique_lock lock(mutex_);
    WaitUntilDone(lock);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void WorkerThread::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || task_ != nullptr; });
    if (task_ == nullptr) return;
    const std::function<void()>& task = *task_;
    // Unlocked during the task, so that Run can wake and call idle meanwhile.
    lock.unlock();
    std::exception_ptr failure;
    try {
      task();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    failure_ = failure;
    task_ = nullptr;
    changed_.notify_all();
  }
}

void WorkerThread::WaitUntilDone(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return task_ == nullptr; });
}

void WorkerThread::Run(const std::function<void()>& call, const std::function<void()>& idle,
                       const std::function<void()>& cancel, std::chrono::milliseconds interval) {
  std::unique_lock lock(mutex_);
  WaitUntilDone(lock);
  task_ = &call;
  failure_ = nullptr;
  changed_.notify_all();
  // With a 50 ms interval and a quick idle, a 120 ms call gets idle about twice.
  while (!changed_.wait_for(lock, interval, [this] { return task_ == nullptr; })) {
    lock.unlock();
    try {
      idle();
    } catch (...) {
      cancel();
      lock.lock();
      // The worker may still be using call, which the caller owns, so unwinding must wait.
      WaitUntilDone(lock);
      throw;
    }
    lock.lock();
  }
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace update
