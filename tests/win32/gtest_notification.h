// GoogleTest's Notification (used by its own thread tests only), without std::mutex and
// std::condition_variable, which the win32 thread model's C++ runtime does not have.
#pragma once

#include <atomic>
#include <thread>

namespace testing::internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { notified_ = true; }
  void WaitForNotification() {
    while (!notified_) std::this_thread::yield();
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace testing::internal
