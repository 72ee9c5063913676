// When the progress handler processes the window's events: the first event, waiting input, and
// a frame since the last processing, by whichever hook did it.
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
  bool input_waiting;
  bool due;
};

class EventPaceTest : public ::testing::TestWithParam<PaceCase> {};

TEST_P(EventPaceTest, ProcessesOnlyWhenThereIsSomethingToDo) {
  const PaceCase& c = GetParam();
  const EventPace::Clock::time_point now{std::chrono::hours(1)};
  EventPace pace;
  if (c.processed_ms_ago) pace.Processed(now - milliseconds(*c.processed_ms_ago));
  EXPECT_EQ(pace.Due(now, c.input_waiting), c.due);
}

constexpr int kFrame = static_cast<int>(EventPace::kFrame.count());

INSTANTIATE_TEST_SUITE_P(Table, EventPaceTest,
                         ::testing::Values(PaceCase{"FirstEvent", std::nullopt, false, true},
                                           PaceCase{"JustProcessed", 0, false, false},
                                           PaceCase{"JustUnderAFrame", kFrame - 1, false, false},
                                           PaceCase{"AFrame", kFrame, false, true},
                                           PaceCase{"LongAfter", 100 * kFrame, false, true},
                                           PaceCase{"InputWaiting", 0, true, true},
                                           PaceCase{"InputWaitingUnderAFrame", kFrame - 1, true, true}),
                         [](const ::testing::TestParamInfo<PaceCase>& row) {
                           return std::string(row.param.name);
                         });

TEST(EventPaceSequenceTest, EachProcessingRestartsTheFrame) {
  EventPace pace;
  const EventPace::Clock::time_point start{std::chrono::hours(1)};
  pace.Processed(start);
  // Processed by the transport's idle hook in between: the handler's frame starts from there.
  pace.Processed(start + milliseconds(10));
  EXPECT_FALSE(pace.Due(start + EventPace::kFrame, false));
  EXPECT_TRUE(pace.Due(start + milliseconds(10) + EventPace::kFrame, false));
}

}  // namespace
}  // namespace display
