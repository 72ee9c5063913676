// The window keeps answering while the commit waits for a held file: through a whole retry to the
// limit (10 s of pauses), messages are handled as they come, never a long pause late.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "tests/support/longest_gap.h"
#include "ui_win32/answering_pause.h"
#include "ui_win32/application.h"
#include "update/platform/busy_retry.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<Clock::time_point>* ticks = nullptr;

// A timer of the thread, every 10 ms: each one handled is a message processed.
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) { ticks->push_back(Clock::now()); }

TEST(AnsweringPause, HandlesMessagesThroughAWholeRetry) {
  ui::TApplication application(0, nullptr);
  std::vector<Clock::time_point> seen;
  ticks = &seen;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, Tick);
  ASSERT_NE(timer, 0u);
  const Clock::time_point started = Clock::now();
  {
    const update::platform::ScopedBusyPause answering(ui::PauseAnswering);
    update::platform::BusyRetry retry;
    while (retry.PausedBeforeRetry(ERROR_SHARING_VIOLATION)) {
    }
  }
  const Clock::time_point ended = Clock::now();
  ::KillTimer(nullptr, timer);
  ticks = nullptr;
  EXPECT_GE(ended - started, update::platform::kBusyWaitLimit);
  ASSERT_FALSE(seen.empty());
  const auto longest_ms = testing_support::LongestGap<Clock>(started, seen, ended);
  RecordProperty("longest_gap_ms", static_cast<int>(longest_ms.count()));
  std::printf(
      "longest gap between messages handled: %d ms, %zu handled in %d ms\n",
      static_cast<int>(longest_ms.count()), seen.size(),
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(ended - started).count()));
  // Sleeping instead would leave a whole pause, up to kLongestBusyPause, unanswered.
  EXPECT_LT(longest_ms, update::platform::kLongestBusyPause / 4);
}

}  // namespace
