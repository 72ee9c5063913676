// When the progress handler processes the window's events: the first event, an unpainted change,
// waiting input, and the longest wait between two processings.
#include "display/event_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace display {
namespace {

using std::chrono::milliseconds;

struct PaceCase {
  const char* name;
  std::optional<int> processed_ms_ago;  // none: never processed yet
  bool changed_since;                   // the handler changed the window after that processing
  bool events_waiting;
  bool due;
};

class EventPaceTest : public ::testing::TestWithParam<PaceCase> {};

TEST_P(EventPaceTest, ProcessesOnlyWhenThereIsSomethingToDo) {
  const PaceCase& c = GetParam();
  const EventPace::Clock::time_point now{std::chrono::hours(1)};
  EventPace pace;
  if (c.processed_ms_ago) pace.Processed(now - milliseconds(*c.processed_ms_ago));
  if (c.changed_since) pace.Changed();
  EXPECT_EQ(pace.Due(now, c.events_waiting), c.due);
}

constexpr int kLongest = static_cast<int>(EventPace::kLongestWait.count());

INSTANTIATE_TEST_SUITE_P(
    Table, EventPaceTest,
    ::testing::Values(PaceCase{"FirstEvent", std::nullopt, false, false, true},
                      PaceCase{"NothingToDo", 0, false, false, false},
                      PaceCase{"NothingToDoJustUnderTheLongestWait", kLongest - 1, false, false, false},
                      PaceCase{"LongestWaitReached", kLongest, false, false, true},
                      PaceCase{"LongestWaitPassed", 10 * kLongest, false, false, true},
                      PaceCase{"UnpaintedChange", 0, true, false, true},
                      PaceCase{"InputOrPaintingWaiting", 0, false, true, true},
                      PaceCase{"ChangeAndInput", 1, true, true, true}),
    [](const ::testing::TestParamInfo<PaceCase>& row) { return std::string(row.param.name); });

TEST(EventPaceSequenceTest, AProcessingPaintsTheChangeAndRestartsTheWait) {
  EventPace pace;
  const EventPace::Clock::time_point start{std::chrono::hours(1)};
  pace.Processed(start);
  pace.Changed();
  EXPECT_TRUE(pace.Due(start + milliseconds(1), false));
  // Processed by the transport's idle hook in between: the change is painted, nothing is due.
  pace.Processed(start + milliseconds(2));
  EXPECT_FALSE(pace.Due(start + milliseconds(3), false));
  EXPECT_FALSE(pace.Due(start + milliseconds(2) + EventPace::kLongestWait - milliseconds(1), false));
  EXPECT_TRUE(pace.Due(start + milliseconds(2) + EventPace::kLongestWait, false));
}

}  // namespace
}  // namespace display
