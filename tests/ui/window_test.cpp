// The updater window: built as the window description says; the notice switch and its OK button;
// the one run a second after the show; close requests; the message boxes.
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QtTest/QTest>
#include <thread>

#include "display/event_pace.h"
#include "display/window_description.h"
#include "tests/ui/window_fixture.h"
#include "ui/colour.h"

namespace ui_testing {
namespace {

// Drives a real updater window, built by the fixture, and checks it through Qt's own widget state.
// The two construction tests compare it with the constants in display::, while the others let
// events run through Pump and then read what the fake update steps and quits_ have recorded. The
// run starts from a timer after show(), so the tests that change the fake's settings do so before
// they show the window. TextOf gives the description test one way to read a label, an edit or a
// button, and yields an empty string for other widgets.
QString TextOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
  return {};
}

TEST_F(WindowTest, ControlsAreBuiltAsTheWindowDescriptionSays) {
  // Builds Panel2, which does not exist until it is asked for. Without this call findChild would
  // return null for the notice's controls and the ASSERT in the loop would end the test.
  window_->NoticePanel();
  const QColor window_text = QApplication::palette().color(QPalette::WindowText);
  for (const display::ControlDescription* described : display::kControls) {
    SCOPED_TRACE(described->name);
    auto* control = window_->findChild<QWidget*>(QString::fromUtf8(described->name));
    ASSERT_NE(control, nullptr) << "a control under its designed name";
    QWidget* parent = described->parent ? window_->findChild<QWidget*>(QString::fromUtf8(described->parent))
                                        : window_.get();
    EXPECT_EQ(control->parentWidget(), parent);
    // A panel's children start inside its 2-pixel edge.
    const int edge = described->parent ? ui::TPanel::kClientEdge : 0;
    const display::Bounds& b = described->bounds;
    // mapTo adds up the offsets of the parents in between, so positions are compared in the
    // window's coordinates. A control described at left 10 in a panel would be expected at 10 + 2
    // = 12.
    EXPECT_EQ(control->mapTo(window_.get(), QPoint(0, 0)), QPoint(b.left + edge, b.top + edge));
    if (described->kind == display::ControlKind::kLabel) {
      EXPECT_EQ(control->size(), control->sizeHint()) << "labels size themselves to their text";
    } else {
      EXPECT_EQ(control->size(), QSize(b.width, b.height));
    }
    if (described->text != nullptr) {
      EXPECT_EQ(TextOf(control), QString::fromUtf8(described->text));
    }
    EXPECT_EQ(control->font().family(), QString::fromUtf8(described->font.family));
    EXPECT_EQ(control->font().pixelSize(), described->font.pixel_height);
    EXPECT_EQ(control->font().bold(), described->font.bold);
    // The font drawn is Tahoma itself (fonts-wine's), not a substitute of other widths.
    const QFontInfo drawn(control->font());
    // QFont reports what was asked for, QFontInfo what the system matched, so a missing font shows
    // up here and not in the checks above.
    EXPECT_EQ(drawn.family(), QString::fromUtf8(described->font.family));
    EXPECT_EQ(drawn.bold(), described->font.bold);
    // The button's text keeps the style's own colour.
    if (qobject_cast<QLineEdit*>(control) != nullptr) {
      // value() throws when there is no colour, so an edit's description must give one; a label
      // without one takes the palette's.
      EXPECT_EQ(control->palette().color(QPalette::Text), ui::ToQColor(described->colour.value()));
    } else if (qobject_cast<QLabel*>(control) != nullptr) {
      EXPECT_EQ(control->palette().color(QPalette::WindowText),
                described->colour ? ui::ToQColor(*described->colour) : window_text);
    }
  }
}

TEST_F(WindowTest, IsABorderlessWhiteWindowOnTopWithItsCaptionAndIcon) {
  ui::TUpdaterMainFrm& w = *window_;
  EXPECT_EQ(ui::UpdaterMainFrm, &w);
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  const display::WindowDescription& described = display::kUpdaterWindow;
  // Equal minimum and maximum sizes leave the window just one possible size.
  EXPECT_EQ(w.minimumSize(), QSize(described.width, described.height));
  EXPECT_EQ(w.maximumSize(), QSize(described.width, described.height));
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8(described.caption));
  EXPECT_TRUE(w.windowIcon().availableSizes().contains(QSize(48, 48)));
  EXPECT_EQ(w.palette().color(QPalette::Window), ui::ToQColor(described.background));
  // Has to come before NoticePanel(), which creates the panel; the loop below then needs Panel2 to
  // be there.
  EXPECT_EQ(w.Panel2, nullptr) << "the notice panel is built only when it is needed";
  EXPECT_EQ(w.NoticePanel(), w.Panel2);
  for (ui::TPanel* panel : {w.Panel1, w.Panel2}) {
    EXPECT_EQ(panel->geometry(), QRect(0, 0, described.width, described.height));
  }
  EXPECT_FALSE(w.Panel1->isHidden());
  EXPECT_TRUE(w.Panel2->isHidden());
  EXPECT_FALSE(w.Image1->Picture().isNull());
  EXPECT_TRUE(w.Image1->Picture().hasAlphaChannel());
  EXPECT_EQ(w.font().pixelSize(), described.font.pixel_height);
  // An empty bar under "100%", without text, never taking the focus.
  EXPECT_EQ(w.ProgressBar1->Min(), 0);
  EXPECT_EQ(w.ProgressBar1->Max(), 100);
  EXPECT_EQ(w.ProgressBar1->Position(), 0);
  EXPECT_FALSE(w.ProgressBar1->isTextVisible());
  EXPECT_EQ(w.ProgressBar1->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(w.Timer1->isActive());
  EXPECT_EQ(w.Timer1->interval(), described.start_delay_ms);
  EXPECT_FALSE(w.Button1->isDefault());
  EXPECT_TRUE(w.Edit1->isReadOnly());
  const QString login = w.Edit1->text();
  EXPECT_TRUE(login.startsWith("https://"));
  EXPECT_TRUE(login.endsWith("/new_front/login/"));
  // The whole address shows in the box: its frame and the box's own margin of 2 on each side.
  const int frame = w.Edit1->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w.Edit1);
  // The subtraction covers both sides: with a frame of 1 the text has 2 * (1 + 2) = 6 pixels less
  // than the box.
  EXPECT_LE(QFontMetrics(w.Edit1->font()).horizontalAdvance(login), w.Edit1->width() - 2 * (frame + 2));
}

TEST_F(WindowTest, TheNoticeReplacesTheProgressPanelAndItsOkButtonEndsTheProgram) {
  // Version 5.1 is Windows XP, for which the run shows the notice and downloads nothing.
  fake_.os = {2, 5, 1};
  window_->show();
  Pump(3000, [this] { return window_->Panel2 != nullptr && window_->Panel2->isVisible(); });
  ASSERT_NE(window_->Panel2, nullptr);
  ASSERT_TRUE(window_->Panel2->isVisible());
  EXPECT_FALSE(window_->Panel1->isVisible());
  SaveScreenshot(window_.get(), "notice-panel");
  EXPECT_EQ(fake_.downloads, 0);

  // Tab reaches the address box (selecting nothing), then the button. Where the window is first
  // activated after the switch, the address box takes the focus by itself.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  // If the address box already has the focus, a Tab would move on to the button, so the key is
  // sent only when nothing is focused.
  if (QApplication::focusWidget() == nullptr) QTest::keyClick(window_.get(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), window_->Edit1);
  EXPECT_FALSE(window_->Edit1->hasSelectedText());
  const QString login = window_->Edit1->text();
  QTest::keyClicks(window_->Edit1, "xyz");
  EXPECT_EQ(window_->Edit1->text(), login);
  window_->Edit1->selectAll();
  window_->Edit1->copy();
  EXPECT_EQ(QApplication::clipboard()->text(), login);

  QTest::keyClick(window_.get(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), window_->Button1);
  // Lets a queued quit arrive, so that zero here really means that moving the focus ended nothing.
  Pump(50);
  EXPECT_EQ(quits_, 0);
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    SCOPED_TRACE(key);
    QTest::keyClick(window_->Button1, key);
    Pump(50);
    EXPECT_EQ(quits_, 1);
    // Back to zero, so that Return and Space must each end the program by themselves.
    quits_ = 0;
  }
  window_->Button1->click();
  Pump(50);
  EXPECT_EQ(quits_, 1);
  EXPECT_TRUE(window_->isVisible()) << "the window goes only when the program ends";
}

TEST_F(WindowTest, RunsOnceAboutASecondAfterTheShow) {
  // With this status the run gets as far as its download and does not quit, which leaves the
  // window open to show whether a second run would follow.
  fake_.status = 404;
  QElapsedTimer clock;
  clock.start();
  window_->show();
  EXPECT_TRUE(window_->Timer1->isActive());
  Pump(5000, [this] { return fake_.downloads > 0; });
  const qint64 first = clock.elapsed();
  // The bound lies below a full second, so a timer that fires slightly early still passes.
  EXPECT_GE(first, 900);
  EXPECT_FALSE(window_->Timer1->isActive());
  // Longer than two more start delays, so a timer left repeating would be noticed.
  Pump(2500);
  EXPECT_EQ(fake_.downloads, 1) << "nothing starts a second run";
  EXPECT_EQ(quits_, 0);
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(WindowTest, ACloseRequestDuringTheDownloadLetsTheRunFinishThenEndsTheProgram) {
  // Each pair is the whole length and the count received so far; 50 of 100 puts the bar at 50.
  fake_.events = {{100, 0}, {100, 50}, {100, 100}};
  // Stays -1 if the hook never sees position 100, which tells a run that broke off from one that
  // saw no quit.
  int quits_seen_during_run = -1;
  // Runs after a fake block, inside the run itself. Closing at 50 and reading quits_ at 100 shows
  // that the request was taken between two blocks and not after the run.
  fake_.after_event = [&] {
    if (window_->ProgressBar1->Position() == 50) {
      window_->close();  // as Alt+F4 would
      // The next block comes a frame later, when the handler lets the window's events through.
      std::this_thread::sleep_for(2 * display::EventPace::kFrame);
    } else if (window_->ProgressBar1->Position() == 100) {
      quits_seen_during_run = quits_;
    }
  };
  window_->show();
  Pump(5000, [this] { return fake_.installs > 0; });
  EXPECT_EQ(fake_.installs, 1) << "the product is still installed and started";
  EXPECT_EQ(quits_seen_during_run, 1) << "the close was taken while the run went on";
  EXPECT_TRUE(window_->isVisible()) << "a close request does not hide the window";
  EXPECT_EQ(fake_.labels.back(), "100%");
}

TEST_F(WindowTest, AFailureIsShownInAPlainBoxCaptionedWithTheApplicationTitle) {
  fake_.probe_failure = "Invalid URL";
  // Must be in place before the box opens, because a modal box holds up the run until it is
  // closed.
  BoxCatcher catcher;
  window_->show();
  Pump(5000, [&] { return !catcher.boxes.empty(); });
  ASSERT_EQ(catcher.boxes.size(), 1u);
  const SeenBox& box = catcher.boxes.front();
  EXPECT_EQ(box.caption, "window_test");  // the first character is kept as it is
  EXPECT_EQ(box.caption, App().Title());
  EXPECT_EQ(box.text, "Invalid URL");
  EXPECT_EQ(box.icon, QMessageBox::NoIcon);
  EXPECT_EQ(box.buttons, QStringList{"OK"});
  EXPECT_EQ(fake_.downloads, 0);
  EXPECT_EQ(window_->Label3->text(), "100%");
  Pump(200);
  EXPECT_EQ(quits_, 0) << "the window stays after a failure";
}

TEST_F(WindowTest, AnErrorEscapingAHandlerGetsTheStopBoxAndTheLoopGoesOn) {
  struct Case {
    std::function<void()> thrower;
    const char* text;  // nullptr: no box at all
  };
  // A full stop is added where the message lacks one and not doubled where it has one; an abort
  // stays silent.
  const Case cases[] = {
      {[] { throw update::EOutOfResources("Not enough timers available"); }, "Not enough timers available."},
      {[] { throw update::Exception("Already ends."); }, "Already ends."},
      {[] { throw update::EAbort("Operation aborted"); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "abort");
    BoxCatcher catcher;
    bool later_event_ran = false;
    // The error leaves one event handler and a second event is due 30 ms later. If the error
    // stopped the loop, the flag would stay false.
    QTimer::singleShot(0, c.thrower);
    QTimer::singleShot(30, [&] { later_event_ran = true; });
    Pump(2000, [&] { return later_event_ran; });
    EXPECT_TRUE(later_event_ran);
    if (c.text == nullptr) {
      EXPECT_TRUE(catcher.boxes.empty());
      continue;
    }
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, c.text);
    EXPECT_EQ(catcher.boxes[0].caption, App().Title());
    EXPECT_EQ(catcher.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(catcher.boxes[0].buttons, QStringList{"OK"});
  }
}

}  // namespace
}  // namespace ui_testing
