// The updater window: layout, texts, fonts and colours; the notice switch and its OK button; the
// one run a second after the show; close requests; the message boxes.
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QtTest/QTest>

#include "tests/ui/window_fixture.h"
#include "update/build_config.h"

namespace ui_testing {
namespace {

struct ControlCase {
  const char* name;
  QWidget* (*get)(ui::TUpdaterMainFrm&);
  QWidget* (*parent)(ui::TUpdaterMainFrm&);
  int left, top;      // in the parent panel's client area, which starts inside its 2-pixel edge
  int width, height;  // 0: sized to its text
  const char* text;
  int pixel_size;
  bool bold;
  QColor colour;
};

QWidget* P1(ui::TUpdaterMainFrm& w) { return w.Panel1; }
QWidget* P2(ui::TUpdaterMainFrm& w) { return w.Panel2; }
QString TextOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
  return {};
}

TEST_F(WindowTest, ControlsSitWhereTheLayoutPutsThemWithTheirTextsFontsAndColours) {
  const std::string login = update::build::kLoginUrl;
  const QColor kWindowText = QApplication::palette().color(QPalette::WindowText);
  const ControlCase cases[] = {
      {"Image1", [](auto& w) -> QWidget* { return w.Image1; }, P1, 16, 80, 147, 42, nullptr, 11, false, {}},
      {"Label1", [](auto& w) -> QWidget* { return w.Label1; }, P1, 169, 91, 0, 0, "正在升级......", 19, true,
       kWindowText},
      {"Label2", [](auto& w) -> QWidget* { return w.Label2; }, P1, 32, 211, 0, 0, "正在下载升级包", 19, true,
       QColor(192, 192, 192)},
      {"Label3", [](auto& w) -> QWidget* { return w.Label3; }, P1, 415, 162, 0, 0, "100%", 19, true,
       QColor(255, 0, 0)},
      {"ProgressBar1",
       [](auto& w) -> QWidget* { return w.ProgressBar1; },
       P1,
       32,
       160,
       361,
       25,
       nullptr,
       11,
       false,
       {}},
      {"Label4", [](auto& w) -> QWidget* { return w.Label4; }, P2, 32, 19, 0, 0,
       "亲爱的Zarvo用户，您正在使用的是XP系统，", 19, true, kWindowText},
      {"Label5", [](auto& w) -> QWidget* { return w.Label5; }, P2, 32, 62, 0, 0,
       "我们已经不再支持，请复制下面网址使用360或是", 19, true, kWindowText},
      {"Label6", [](auto& w) -> QWidget* { return w.Label6; }, P2, 31, 99, 0, 0, "QQ浏览器打开进行操作：", 19,
       true, kWindowText},
      {"Edit1", [](auto& w) -> QWidget* { return w.Edit1; }, P2, 15, 154, 459, 31, login.c_str(), 19, true,
       QColor(255, 0, 0)},
      {"Button1", [](auto& w) -> QWidget* { return w.Button1; }, P2, 192, 230, 75, 25, "确定", 11, false,
       kWindowText},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* control = c.get(*window_);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parentWidget(), c.parent(*window_));
    EXPECT_EQ(control->mapTo(window_.get(), QPoint(0, 0)), QPoint(c.left + 2, c.top + 2));
    if (c.width != 0) {
      EXPECT_EQ(control->size(), QSize(c.width, c.height));
    } else {
      EXPECT_EQ(control->size(), control->sizeHint()) << "labels size themselves to their text";
    }
    if (c.text != nullptr) {
      EXPECT_EQ(TextOf(control), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(control->font().family(), "Tahoma");
    EXPECT_EQ(control->font().pixelSize(), c.pixel_size);
    EXPECT_EQ(control->font().bold(), c.bold);
    // The font drawn is Tahoma itself (fonts-wine's), not a substitute of other widths.
    const QFontInfo drawn(control->font());
    EXPECT_EQ(drawn.family(), "Tahoma");
    EXPECT_EQ(drawn.bold(), c.bold);
    if (c.colour.isValid()) {
      const auto role = qobject_cast<QLineEdit*>(control)     ? QPalette::Text
                        : qobject_cast<QPushButton*>(control) ? QPalette::ButtonText
                                                              : QPalette::WindowText;
      if (role != QPalette::ButtonText) {
        EXPECT_EQ(control->palette().color(role), c.colour);
      }
    }
  }
}

TEST_F(WindowTest, IsABorderlessWhiteWindowOnTopWithItsCaptionAndIcon) {
  ui::TUpdaterMainFrm& w = *window_;
  EXPECT_EQ(ui::UpdaterMainFrm, &w);
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(w.minimumSize(), QSize(498, 300));
  EXPECT_EQ(w.maximumSize(), QSize(498, 300));
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Zarvo自动升级"));
  EXPECT_TRUE(w.windowIcon().availableSizes().contains(QSize(48, 48)));
  EXPECT_EQ(w.palette().color(QPalette::Window), QColor(255, 255, 255));
  for (ui::TPanel* panel : {w.Panel1, w.Panel2}) EXPECT_EQ(panel->geometry(), QRect(0, 0, 498, 300));
  EXPECT_FALSE(w.Panel1->isHidden());
  EXPECT_TRUE(w.Panel2->isHidden());
  EXPECT_FALSE(w.Image1->Picture().isNull());
  EXPECT_TRUE(w.Image1->Picture().hasAlphaChannel());
  EXPECT_EQ(w.font().pixelSize(), 11);
  // An empty bar under "100%", without text, never taking the focus.
  EXPECT_EQ(w.ProgressBar1->Min(), 0);
  EXPECT_EQ(w.ProgressBar1->Max(), 100);
  EXPECT_EQ(w.ProgressBar1->Position(), 0);
  EXPECT_FALSE(w.ProgressBar1->isTextVisible());
  EXPECT_EQ(w.ProgressBar1->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(w.Timer1->isActive());
  EXPECT_EQ(w.Timer1->interval(), 1000);
  EXPECT_FALSE(w.Button1->isDefault());
  EXPECT_TRUE(w.Edit1->isReadOnly());
  const QString login = w.Edit1->text();
  EXPECT_TRUE(login.startsWith("https://"));
  EXPECT_TRUE(login.endsWith("/new_front/login/"));
  // The whole address shows in the box: its frame and the box's own margin of 2 on each side.
  const int frame = w.Edit1->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w.Edit1);
  EXPECT_LE(QFontMetrics(w.Edit1->font()).horizontalAdvance(login), w.Edit1->width() - 2 * (frame + 2));
}

TEST_F(WindowTest, TheNoticeReplacesTheProgressPanelAndItsOkButtonEndsTheProgram) {
  os_ = {2, 5, 1};
  window_->show();
  Pump(3000, [this] { return window_->Panel2->isVisible(); });
  ASSERT_TRUE(window_->Panel2->isVisible());
  EXPECT_FALSE(window_->Panel1->isVisible());
  SaveScreenshot(window_.get(), "notice-panel");
  EXPECT_EQ(downloads_, 0);

  // Tab reaches the address box (selecting nothing), then the button. Where the window is first
  // activated after the switch, the address box takes the focus by itself.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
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
  Pump(50);
  EXPECT_EQ(quits_, 0);
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    SCOPED_TRACE(key);
    QTest::keyClick(window_->Button1, key);
    Pump(50);
    EXPECT_EQ(quits_, 1);
    quits_ = 0;
  }
  window_->Button1->click();
  Pump(50);
  EXPECT_EQ(quits_, 1);
  EXPECT_TRUE(window_->isVisible()) << "the window goes only when the program ends";
}

TEST_F(WindowTest, RunsOnceAboutASecondAfterTheShow) {
  status_ = 404;
  QElapsedTimer clock;
  clock.start();
  window_->show();
  EXPECT_TRUE(window_->Timer1->isActive());
  Pump(5000, [this] { return downloads_ > 0; });
  const qint64 first = clock.elapsed();
  EXPECT_GE(first, 900);
  EXPECT_FALSE(window_->Timer1->isActive());
  Pump(2500);
  EXPECT_EQ(downloads_, 1) << "nothing starts a second run";
  EXPECT_EQ(quits_, 0);
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(WindowTest, ACloseRequestDuringTheDownloadLetsTheRunFinishThenEndsTheProgram) {
  events_ = {{100, 0}, {100, 50}, {100, 100}};
  int quits_seen_during_run = -1;
  during_download_ = [&] {
    if (window_->ProgressBar1->Position() == 50) {
      window_->close();  // as Alt+F4 would
    } else if (window_->ProgressBar1->Position() == 100) {
      quits_seen_during_run = quits_;
    }
  };
  window_->show();
  Pump(5000, [this] { return installs_ > 0; });
  EXPECT_EQ(installs_, 1) << "the product is still installed and started";
  EXPECT_EQ(quits_seen_during_run, 1) << "the close was taken while the run went on";
  EXPECT_TRUE(window_->isVisible()) << "a close request does not hide the window";
  EXPECT_EQ(labels_.back(), "100%");
}

TEST_F(WindowTest, AFailureIsShownInAPlainBoxCaptionedWithTheApplicationTitle) {
  probe_failure_ = "Invalid URL";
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
  EXPECT_EQ(downloads_, 0);
  EXPECT_EQ(window_->Label3->text(), "100%");
  Pump(200);
  EXPECT_EQ(quits_, 0) << "the window stays after a failure";
}

TEST_F(WindowTest, AnErrorEscapingAHandlerGetsTheStopBoxAndTheLoopGoesOn) {
  struct Case {
    std::function<void()> thrower;
    const char* text;  // nullptr: no box at all
  };
  const Case cases[] = {
      {[] { throw update::EOutOfResources("Not enough timers available"); }, "Not enough timers available."},
      {[] { throw update::Exception("Already ends."); }, "Already ends."},
      {[] { throw update::EAbort("Operation aborted"); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "abort");
    BoxCatcher catcher;
    bool later_event_ran = false;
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
