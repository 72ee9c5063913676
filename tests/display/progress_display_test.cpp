// The progress bar's range and position rules, the percentage and amount texts, one receive-data
// event with and without a known length, and the window's placement.
#include "display/progress_display.h"

#include <gtest/gtest.h>

#include <string>

#include "display/progress_range.h"
#include "display/progress_text.h"
#include "display/window_placement.h"
#include "update/exceptions.h"

namespace display {
namespace {

// Checks the bar's state, its labels, and the event handler that brings the two together.
// ProgressRange holds the ends and the position; ProgressDisplay::OnReceiveData moves the bar it
// is given and returns the label to show. The bar's maximum chooses the path in these cases: 100
// gives a percentage, while 0 takes the announced length if the bar can hold it, and otherwise
// shows the amount received and turns Busy on. Window placement is tested apart, as arithmetic on
// screen areas.
TEST(ProgressRangeTest, RefusesAMinimumAboveTheMaximumAndKeepsTheRange) {
  ProgressRange bar;
  EXPECT_EQ(bar.Min(), 0);
  EXPECT_EQ(bar.Max(), 100);
  EXPECT_EQ(bar.Position(), 0);

  // The second value is 3000000000 wrapped to 32 bits (3000000000 - 4294967296), so a length too
  // large for the bar is refused like any negative one.
  for (std::int32_t max : {-1, -1294967296}) {
    SCOPED_TRACE(max);
    try {
      bar.SetMax(max);
      ADD_FAILURE() << "accepted";
    } catch (const update::EInvalidOperation& e) {
      EXPECT_EQ(e.Message(), "TProgressBar property out of range");
    }
    EXPECT_EQ(bar.Max(), 100);
  }
  // 101 is just above the default maximum of 100, and the refused call must leave the minimum at
  // 0.
  EXPECT_THROW(bar.SetMin(101), update::EInvalidOperation);
  EXPECT_EQ(bar.Min(), 0);
  bar.SetMax(0);  // equal ends are a valid range
  EXPECT_EQ(bar.Max(), 0);
}

TEST(ProgressRangeTest, HoldsThePositionInsideTheRange) {
  ProgressRange bar;
  bar.SetMax(1000);
  const std::pair<std::int32_t, std::int32_t> cases[] = {{500, 500}, {1001, 1000}, {-5, 0}, {1000, 1000}};
  for (const auto& [set, held] : cases) {
    SCOPED_TRACE(set);
    bar.SetPosition(set);
    EXPECT_EQ(bar.Position(), held);
  }
  bar.SetPosition(900);
  bar.SetMax(800);  // a smaller range pulls the position in with it
  EXPECT_EQ(bar.Position(), 800);
}

struct PercentCase {
  std::int32_t position;
  std::int32_t max;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup and names a failing row with it instead of
// dumping the struct's bytes.
void PrintTo(const PercentCase& c, std::ostream* out) { *out << c.position << " of " << c.max; }

class PercentTextTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentTextTest, IsTheExactWholePart) {
  EXPECT_EQ(PercentText(GetParam().position, GetParam().max), GetParam().text);
}

// Rows such as 29 of 100 catch floating point: 0.29 * 100 falls just under 29 and would be cut to
// 28%. The last two rows overflow 32 bits if multiplied by 100 there, and one short of the maximum
// must still read 99%.
INSTANTIATE_TEST_SUITE_P(Table, PercentTextTest,
                         ::testing::Values(PercentCase{0, 100, "0%"}, PercentCase{1, 3, "33%"},
                                           PercentCase{29, 100, "29%"}, PercentCase{53, 100, "53%"},
                                           PercentCase{59, 100, "59%"}, PercentCase{530, 1000, "53%"},
                                           PercentCase{57, 100, "57%"}, PercentCase{58, 100, "58%"},
                                           PercentCase{2147483646, 2147483647, "99%"},
                                           PercentCase{2147483647, 2147483647, "100%"}));

// Below ten units one decimal is kept and the rest cut, so 9999 gives 9.9 KB; from ten on only
// whole units show, so 999999 stays 999 KB.
TEST(AmountTextTest, UsesDecimalUnitsInThreeDigitsAtMostAndNeverRoundsUp) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "1.0 KB"},
      {9999, "9.9 KB"},
      {10000, "10 KB"},
      {12345, "12 KB"},
      {999999, "999 KB"},
      {1000000, "1.0 MB"},
      {3499999, "3.4 MB"},
      {3400000, "3.4 MB"},
      {14000000, "14 MB"},
      {999999999, "999 MB"},
      {1234567890, "1.2 GB"},
      {2147483647, "2.1 GB"},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(AmountText(bytes), text);
  }
}

// One download's events: the probe's maximum, then (announced length, count, expected label).
TEST(ProgressDisplayTest, FollowsTheCountWithThePercentage) {
  ProgressRange bar;
  bar.SetMax(100);
  ProgressDisplay display;
  const std::pair<std::int64_t, const char*> events[] = {{0, "0%"},   {29, "29%"},   {53, "53%"},
                                                         {59, "59%"}, {100, "100%"}, {150, "100%"}};
  for (const auto& [count, text] : events) {
    SCOPED_TRACE(count);
    EXPECT_EQ(display.OnReceiveData(bar, -1, count), text);
    EXPECT_FALSE(display.Busy());
  }
  EXPECT_EQ(bar.Position(), 100);  // beyond the maximum the bar stays full
}

TEST(ProgressDisplayTest, AProbeWithoutLengthTakesTheDownloadsOwnLength) {
  ProgressRange bar;
  bar.SetMin(0);
  // A maximum of 0 stands for a probe that found no length; the first event then sets it to 400,
  // and 212 * 100 / 400 gives 53%.
  bar.SetMax(0);
  ProgressDisplay display;
  EXPECT_EQ(display.OnReceiveData(bar, 400, 0), "0%");
  EXPECT_EQ(bar.Max(), 400);
  EXPECT_EQ(display.OnReceiveData(bar, 400, 212), "53%");
  EXPECT_FALSE(display.Busy());
}

TEST(ProgressDisplayTest, NoLengthAnywhereShowsTheAmountOnABusyBar) {
  // -1: none announced; 3e9: a length the bar cannot hold.
  for (std::int64_t announced : {std::int64_t{-1}, std::int64_t{3000000000LL}}) {
    SCOPED_TRACE(announced);
    ProgressRange bar;
    bar.SetMax(0);
    ProgressDisplay display;
    EXPECT_EQ(display.OnReceiveData(bar, announced, 0), "0 B");
    EXPECT_TRUE(display.Busy());
    EXPECT_EQ(display.OnReceiveData(bar, announced, 3400000), "3.4 MB");
    EXPECT_EQ(bar.Max(), 0);
  }
}

// Each origin is the desktop's corner plus half the space left over: (1920 - 498) / 2 = 711 and
// (1080 - 300) / 2 = 390. With the left edge at -1920, 1671 is added to give -249, so a negative
// origin is valid; the clamp is to the desktop's own corner, not to zero.
TEST(WindowPlacementTest, CentresOnTheWholeDesktopAndClampsToItsCorner) {
  struct Case {
    int left, top, width, height;
    Point origin;
  };
  const Case cases[] = {
      {0, 0, 1920, 1080, {711, 390}},      {0, 0, 1921, 1081, {711, 390}},  // remainders dropped
      {0, 0, 3840, 1080, {1671, 390}},  // two screens side by side: centre of the pair
      {-1920, 0, 3840, 1080, {-249, 390}}, {0, 0, 400, 200, {0, 0}},  // a desktop smaller than the window
      {100, 50, 400, 200, {100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.width));
    EXPECT_EQ(CentredOrigin(c.left, c.top, c.width, c.height, 498, 300), c.origin);
  }
}

// The named screen's left edge is added to the same offset: 1920 + 711 = 2631.
TEST(WindowPlacementTest, ANamedScreenTakesThePlaceOfThePrimary) {
  const ScreenArea primary{0, 0, 1920, 1040};
  EXPECT_EQ(PlacedOrigin(primary, std::nullopt, 498, 300), (Point{711, 370}));
  EXPECT_EQ(PlacedOrigin(primary, ScreenArea{1920, 0, 1920, 1040}, 498, 300), (Point{2631, 370}));
}

}  // namespace
}  // namespace display
