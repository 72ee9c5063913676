// The progress display during a run: the bar and the percentage follow the received count, the
// unknown-length path, and the range failures that stop a run before its download.
#include "tests/support/progress_cases.h"
#include "tests/ui/window_fixture.h"

namespace ui_testing {
namespace {

using testing_support::ProgressCase;

// Drives a real window through runs whose probe and download are faked, then compares the label,
// the bar and the fake's counters with what each case expects. A test fills fake_ before showing
// the window, then pumps events until an install is counted or an error box has been answered.
class ProgressTest : public WindowTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressTest, TheLabelFollowsTheCountAndTheUpdateCompletes) {
  const ProgressCase& c = GetParam();
  fake_.probe_length = c.probe_length;
  fake_.events = c.events;
  // Three recorded labels put the picture in the middle of a run; a shorter case saves none.
  fake_.after_event = [&] {
    if (fake_.labels.size() == 3) SaveScreenshot(window_.get(), (std::string("progress-") + c.name).c_str());
  };
  window_->show();
  // Pump returns silently at its limit, so a run that hangs shows up in the expectations below.
  Pump(5000, [this] { return fake_.installs > 0; });
  EXPECT_EQ(fake_.labels, c.labels);
  EXPECT_EQ(fake_.installs, 1);
  // A Qt progress bar with a maximum of 0 shows the moving busy display instead of a share.
  EXPECT_EQ(window_->ProgressBar1->maximum() == 0, c.busy) << "busy bar";
}

INSTANTIATE_TEST_SUITE_P(Table, ProgressTest, ::testing::ValuesIn(testing_support::ProgressCases()),
                         testing_support::ProgressCaseName);

using testing_support::AmountCase;

class AmountTest : public WindowTest, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(AmountTest, TheAmountEndsInsideThePanel) {
  fake_.probe_length = 0;
  // A length of -1 means the total is unknown, so the label shows an amount.
  fake_.events = {{-1, 0}, {-1, GetParam().bytes}};
  window_->show();
  Pump(5000, [this] { return fake_.installs > 0; });
  ASSERT_EQ(fake_.labels.size(), 2u);
  const QRect label = window_->Label3->geometry();
  EXPECT_EQ(label.size(), window_->Label3->sizeHint()) << "sized to its text";
  // The panel's inner edge: inside its 2-pixel client edge and its two 1-pixel bevels.
  const int inner_right = window_->Panel1->width() - ui::TPanel::kClientEdge - 2;
  // Left plus width is used because QRect::right() is one pixel less.
  EXPECT_LE(label.left() + label.width(), inner_right) << fake_.labels.back();
}

INSTANTIATE_TEST_SUITE_P(Widest, AmountTest, ::testing::ValuesIn(testing_support::WidestAmounts()),
                         testing_support::AmountCaseName);

class RangeFailureTest : public WindowTest, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(RangeFailureTest, ALengthTheBarCannotHoldFailsBeforeAnyDownload) {
  fake_.probe_length = GetParam();
  fake_.events = {{100, 0}};
  // Must exist before the window is shown: its timer keeps firing inside the modal box's own loop
  // and closes it, otherwise Pump would never return.
  BoxCatcher catcher;
  window_->show();
  Pump(5000, [&] { return !catcher.boxes.empty(); });
  ASSERT_EQ(catcher.boxes.size(), 1u);
  EXPECT_EQ(catcher.boxes[0].text, "TProgressBar property out of range");
  EXPECT_EQ(fake_.downloads, 0);
  EXPECT_EQ(window_->Label3->text(), "100%");
  EXPECT_EQ(window_->ProgressBar1->Max(), 100);
  EXPECT_EQ(window_->ProgressBar1->value(), 0);
}

// The low 32 bits of 3000000000, read as signed, are 3000000000 - 4294967296 = -1294967296, so
// both lengths are negative to a 32-bit bar.
INSTANTIATE_TEST_SUITE_P(NegativeOrLowBitsNegative, RangeFailureTest,
                         ::testing::Values(std::int64_t{-1}, std::int64_t{3000000000LL}));

TEST_F(WindowTest, ThePercentageLabelKeepsItsLeftEdgeAsItsTextChanges) {
  fake_.events = {{100, 0}, {100, 100}};
  const QPoint left = window_->Label3->pos();
  window_->show();
  Pump(5000, [this] { return fake_.installs > 0; });
  // Going from 0 to 100 of 100 widens the text, which would shift a centred or right-aligned
  // label.
  EXPECT_EQ(window_->Label3->pos(), left);
  EXPECT_EQ(window_->Label3->size(), window_->Label3->sizeHint());
}

}  // namespace
}  // namespace ui_testing
