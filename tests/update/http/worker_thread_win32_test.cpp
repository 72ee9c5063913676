// The worker that runs the Windows transport's blocking calls: the caller's idle hook runs while
// it waits, failures on either side come back unchanged, and a failing hook cancels the call.
#include "update/http/worker_thread.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <stdexcept>

namespace update {
namespace {

using std::chrono::milliseconds;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST(WorkerThreadTest, CallsIdleOnTheCallersThreadWhileTheCallRuns) {
  WorkerThread worker;
  const DWORD caller = ::GetCurrentThreadId();
  DWORD ran_on = 0;
  int idle_calls = 0;
  bool idle_elsewhere = false;
  worker.Run(
      [&] {
        ran_on = ::GetCurrentThreadId();
        ::Sleep(300);
      },
      [&] {
        ++idle_calls;
        idle_elsewhere |= ::GetCurrentThreadId() != caller;
      },
      [] {}, milliseconds(20));
  EXPECT_NE(ran_on, caller);
  EXPECT_FALSE(idle_elsewhere);
  EXPECT_GE(idle_calls, 5);
  // A quick call returns without waiting for an interval.
  const auto started = std::chrono::steady_clock::now();
  worker.Run([] {}, [] {}, [] {}, milliseconds(1000));
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(500));
}

TEST(WorkerThreadTest, FailuresComeBackUnchangedAndTheWorkerStaysUsable) {
  WorkerThread worker;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> finished{false};
  const auto wait_for_cancel = [&] {
    while (!cancelled) ::Sleep(5);
    finished = true;
  };
  const struct {
    const char* name;
    std::function<void()> call;
    std::function<void()> idle;
  } cases[] = {
      {"call throws", [] { throw Failure("call failed"); }, [] {}},
      {"idle throws", wait_for_cancel, [] { throw Failure("idle failed"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cancelled = false;
    finished = false;
    try {
      worker.Run(
          c.call, c.idle, [&] { cancelled = true; }, milliseconds(10));
      ADD_FAILURE() << "no exception";
    } catch (const Failure& e) {
      EXPECT_EQ(std::string(e.what()), std::string(c.name) == "call throws" ? "call failed" : "idle failed");
    }
    // A cancelled call has returned before Run does: it cannot outlive what it uses.
    EXPECT_EQ(finished.load(), cancelled.load());
    int ran = 0;
    worker.Run([&] { ++ran; }, [] {}, [] {}, milliseconds(10));
    EXPECT_EQ(ran, 1);
  }
}

}  // namespace
}  // namespace update
