// The window where the platform reports a scale factor: ctest runs this program once more for each
// of 125, 150 and 200 % (QT_SCALE_FACTOR). Qt scales logical pixels itself, so the window and every
// control keep the design's logical rectangles and fonts, and what reaches the screen is the display
// rule's pixels at that DPI: nothing is scaled twice.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>
#include <cstdlib>

#include "display/screen_scale.h"
#include "display/window_description.h"
#include "tests/ui/window_fixture.h"
#include "ui/panel.h"

namespace {

// The factor this run was started with; 1 without one.
double ReportedFactor() {
  const char* factor = std::getenv("QT_SCALE_FACTOR");
  return factor != nullptr ? std::atof(factor) : 1.0;
}

TEST(ScaledWindow, KeepsTheDesignInLogicalPixelsAndReachesTheScreenAtTheScaledRule) {
  ui_testing::App();
  ui::TUpdaterMainFrm window;
  window.NoticePanel();  // made when first needed
  const double factor = ReportedFactor();
  ASSERT_DOUBLE_EQ(window.devicePixelRatioF(), factor) << "the platform's factor reaches the window";
  const int dpi = static_cast<int>(display::kDesignDpi * factor + 0.5);
  EXPECT_EQ(window.size(), QSize(display::kUpdaterWindow.width, display::kUpdaterWindow.height));
  const QPixmap whole = window.grab();
  EXPECT_EQ(whole.width(), display::Scaled(display::kUpdaterWindow.width, dpi));
  EXPECT_EQ(whole.height(), display::Scaled(display::kUpdaterWindow.height, dpi));
  for (const display::ControlDescription* described : display::kControls) {
    SCOPED_TRACE(described->name);
    auto* control = window.findChild<QWidget*>(QString::fromUtf8(described->name));
    ASSERT_NE(control, nullptr);
    const int edge = described->parent ? ui::TPanel::kClientEdge : 0;
    const display::Bounds& b = described->bounds;
    EXPECT_EQ(control->mapTo(&window, QPoint(0, 0)), QPoint(b.left + edge, b.top + edge));
    EXPECT_EQ(control->font().pixelSize(), described->font.pixel_height);
    if (described->kind == display::ControlKind::kLabel) continue;  // sized to its text
    EXPECT_EQ(control->size(), QSize(b.width, b.height));
    const QPixmap drawn = control->grab();
    EXPECT_EQ(drawn.width(), display::Scaled(b.width, dpi));
    EXPECT_EQ(drawn.height(), display::Scaled(b.height, dpi));
  }
}

}  // namespace
