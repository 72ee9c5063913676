// The window description at 96, 120, 144 and 192 DPI: every control's rectangle, the window and
// the fonts at the nearest whole pixel, halves up, the design itself at 96 and twice it at 192,
// and every control still inside its panel.
#include "display/screen_scale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace display {
namespace {

struct Screen {
  const char* name;
  int dpi;
};

std::ostream& operator<<(std::ostream& out, const Screen& s) { return out << s.name; }

// length * dpi / 96 to the nearest whole pixel, a half going up, checked in whole numbers.
void ExpectNearest(int length, int dpi, int scaled) {
  const long long exact_times_96 = static_cast<long long>(length) * dpi;
  const long long error = static_cast<long long>(scaled) * kDesignDpi - exact_times_96;
  EXPECT_TRUE(std::llabs(2 * error) < kDesignDpi || 2 * error == kDesignDpi)
      << length << " at " << dpi << " DPI gave " << scaled;
}

void ExpectNearest(const Bounds& design, int dpi, const Bounds& scaled) {
  ExpectNearest(design.left, dpi, scaled.left);
  ExpectNearest(design.top, dpi, scaled.top);
  ExpectNearest(design.width, dpi, scaled.width);
  ExpectNearest(design.height, dpi, scaled.height);
}

class ScreenScale : public testing::TestWithParam<Screen> {};

TEST_P(ScreenScale, EveryControlSitsOnTheNearestWholePixelsInsideItsPanel) {
  const int dpi = GetParam().dpi;
  const Bounds window = Scaled(kFillsTheWindow, dpi);
  ExpectNearest(kFillsTheWindow, dpi, window);
  // Children sit in the panel's client area, inside its 2-pixel edge.
  const int inner_width = window.width - 4, inner_height = window.height - 4;
  for (const ControlDescription* control : kControls) {
    SCOPED_TRACE(control->name);
    const Bounds scaled = Scaled(control->bounds, dpi);
    ExpectNearest(control->bounds, dpi, scaled);
    ExpectNearest(control->font.pixel_height, dpi, Scaled(control->font, dpi).pixel_height);
    EXPECT_EQ(Scaled(control->font, dpi).bold, control->font.bold);
    if (dpi == kDesignDpi) {
      EXPECT_EQ(scaled.left, control->bounds.left);
      EXPECT_EQ(scaled.top, control->bounds.top);
      EXPECT_EQ(scaled.width, control->bounds.width);
      EXPECT_EQ(scaled.height, control->bounds.height);
      EXPECT_EQ(Scaled(control->font, dpi).pixel_height, control->font.pixel_height);
    }
    if (dpi == 2 * kDesignDpi) {
      EXPECT_EQ(scaled.left, 2 * control->bounds.left);
      EXPECT_EQ(scaled.width, 2 * control->bounds.width);
      EXPECT_EQ(Scaled(control->font, dpi).pixel_height, 2 * control->font.pixel_height);
    }
    if (control->parent != nullptr) {
      EXPECT_LE(scaled.left + scaled.width, inner_width);
      EXPECT_LE(scaled.top + scaled.height, inner_height);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenScale,
                         testing::Values(Screen{"Design96", 96}, Screen{"Larger125Percent120", 120},
                                         Screen{"Larger150Percent144", 144}, Screen{"Double192", 192}),
                         [](const auto& row) { return std::string(row.param.name); });

// The lengths of the design that land on a half pixel: each goes up.
TEST(ScreenScaleHalves, GoUp) {
  EXPECT_EQ(Scaled(kButton1.bounds, 120).top, 288);              // 287.5
  EXPECT_EQ(Scaled(kImage1.bounds, 120).height, 53);             // 52.5
  EXPECT_EQ(Scaled(kButton1.bounds, 144).width, 113);            // 112.5
  EXPECT_EQ(Scaled(kUpdaterWindow.font, 144).pixel_height, 17);  // 16.5
  EXPECT_EQ(Scaled(-3, 144), -4);                                // -4.5, for a position left of its parent
}

}  // namespace
}  // namespace display
