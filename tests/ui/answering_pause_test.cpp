// The window keeps answering while the commit waits for a held file: through a whole retry to the
// limit (10 s of pauses), events are handled as they come, never a long pause late.
#include "ui/answering_pause.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "tests/support/longest_gap.h"
#include "tests/ui/window_fixture.h"
#include "update/platform/busy_retry.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(AnsweringPause, HandlesEventsThroughAWholeRetry) {
  ui_testing::App();
  std::vector<Clock::time_point> seen;
  // Every 10 ms: each timeout handled is an event processed.
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&seen] { seen.push_back(Clock::now()); });
  tick.start(10);
  const Clock::time_point started = Clock::now();
  {
    const update::platform::ScopedBusyPause answering(ui::PauseAnswering);
    update::platform::BusyRetry retry;
    while (retry.PausedBeforeRetry(EBUSY)) {
    }
  }
  const Clock::time_point ended = Clock::now();
  tick.stop();
  EXPECT_GE(ended - started, update::platform::kBusyWaitLimit);
  ASSERT_FALSE(seen.empty());
  const auto longest_ms = testing_support::LongestGap<Clock>(started, seen, ended);
  std::printf(
      "longest gap between events handled: %d ms, %zu handled in %d ms\n",
      static_cast<int>(longest_ms.count()), seen.size(),
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(ended - started).count()));
  // Sleeping instead would leave a whole pause, up to kLongestBusyPause, unanswered.
  EXPECT_LT(longest_ms, update::platform::kLongestBusyPause / 4);
}

}  // namespace
