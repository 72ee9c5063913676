// The progress display during a run: the bar and the percentage follow the received count, the
// unknown-length path, and the range failures that stop a run before its download.
#include "tests/ui/window_fixture.h"

namespace ui_testing {
namespace {

struct ProgressCase {
  const char* name;
  std::int64_t probe_length;
  std::vector<std::pair<std::int64_t, std::int64_t>> events;  // (announced length, count)
  std::vector<std::string> labels;                            // Label3 after each event
  bool busy;
};

void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.name; }

class ProgressTest : public WindowTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressTest, TheLabelFollowsTheCountAndTheUpdateCompletes) {
  const ProgressCase& c = GetParam();
  probe_length_ = c.probe_length;
  events_ = c.events;
  during_download_ = [&] {
    if (labels_.size() == 3) SaveScreenshot(window_.get(), (std::string("progress-") + c.name).c_str());
  };
  window_->show();
  Pump(5000, [this] { return installs_ > 0; });
  EXPECT_EQ(labels_, c.labels);
  EXPECT_EQ(installs_, 1);
  EXPECT_EQ(window_->ProgressBar1->maximum() == 0, c.busy) << "busy bar";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgressTest,
    ::testing::Values(
        ProgressCase{"KnownLength",
                     100,
                     {{100, 0}, {100, 29}, {100, 53}, {100, 59}, {100, 100}, {100, 130}},
                     {"0%", "29%", "53%", "59%", "100%", "100%"},
                     false},
        ProgressCase{"OneOfThree", 3, {{3, 0}, {3, 1}, {3, 3}}, {"0%", "33%", "100%"}, false},
        // The probe gave no length: the download's own length sets the range.
        ProgressCase{
            "LengthFromTheDownload", 0, {{1000, 0}, {1000, 530}, {1000, 1000}}, {"0%", "53%", "100%"}, false},
        // No length anywhere: a busy bar and the amount received.
        ProgressCase{
            "NoLength", 0, {{-1, 0}, {-1, 3400000}, {-1, 5120000}}, {"0 B", "3.4 MB", "5.1 MB"}, true}),
    [](const auto& row) { return std::string(row.param.name); });

class RangeFailureTest : public WindowTest, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(RangeFailureTest, ALengthTheBarCannotHoldFailsBeforeAnyDownload) {
  probe_length_ = GetParam();
  events_ = {{100, 0}};
  BoxCatcher catcher;
  window_->show();
  Pump(5000, [&] { return !catcher.boxes.empty(); });
  ASSERT_EQ(catcher.boxes.size(), 1u);
  EXPECT_EQ(catcher.boxes[0].text, "TProgressBar property out of range");
  EXPECT_EQ(downloads_, 0);
  EXPECT_EQ(window_->Label3->text(), "100%");
  EXPECT_EQ(window_->ProgressBar1->Max(), 100);
  EXPECT_EQ(window_->ProgressBar1->value(), 0);
}

INSTANTIATE_TEST_SUITE_P(NegativeOrLowBitsNegative, RangeFailureTest,
                         ::testing::Values(std::int64_t{-1}, std::int64_t{3000000000LL}));

TEST_F(WindowTest, ThePercentageLabelKeepsItsLeftEdgeAsItsTextChanges) {
  events_ = {{100, 0}, {100, 100}};
  const QPoint left = window_->Label3->pos();
  window_->show();
  Pump(5000, [this] { return installs_ > 0; });
  EXPECT_EQ(window_->Label3->pos(), left);
  EXPECT_EQ(window_->Label3->size(), window_->Label3->sizeHint());
}

}  // namespace
}  // namespace ui_testing
