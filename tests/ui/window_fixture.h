// Shared by the window's tests: one application object per test program, a fresh window per test
// with the fake engine steps, and a catcher for the modal boxes the window opens.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake_update.h"
#include "ui/application.h"
#include "ui/main_frm.h"
#include "update/exceptions.h"

// Readable failures for the toolkit's types.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace ui_testing {

inline ui::TApplication& App() {
  static int argc = 1;
  static char name[] = "window_test";
  static char* argv[] = {name, nullptr};
  static auto* application = new ui::TApplication(argc, argv);
  return *application;
}

// What a modal box showed before the catcher pressed its first button.
struct SeenBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
};

// Answers every modal message box that opens while it lives, recording what each showed.
class BoxCatcher {
 public:
  BoxCatcher() {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      SeenBox seen{box->windowTitle(), box->text(), box->icon(), {}};
      for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
      boxes.push_back(seen);
      box->buttons().front()->click();
    });
    poll_.start(10);
  }
  std::vector<SeenBox> boxes;

 private:
  QTimer poll_;
};

// With UPDATER_SCREENSHOT_DIR set (for example under xvfb-run with QT_QPA_PLATFORM=xcb), saves what
// the window shows as <dir>/<name>.png, for a person to look at.
inline void SaveScreenshot(QWidget* window, const char* name) {
  const QByteArray dir = qgetenv("UPDATER_SCREENSHOT_DIR");
  if (!dir.isEmpty()) window->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// Runs events for up to ms milliseconds, or until done() holds.
inline void Pump(
    int ms, const std::function<bool()>& done = [] { return false; }) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms && !done()) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A fresh window whose run takes the fake steps in fake_.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    window_ = std::make_unique<ui::TUpdaterMainFrm>();
    window_->SetUpdateSteps(fake_.Steps({
        [this](std::int64_t length, std::int64_t count) {
          bool abort = false;
          window_->NetHTTPClient1ReceiveData(nullptr, length, count, abort);
        },
        [this] { return window_->Label3->text().toStdString(); },
        [this] { return window_->ProgressBar1->Position(); },
    }));
    quit_connection_ = QObject::connect(&App(), &ui::TApplication::QuitRequestTaken, [this] { ++quits_; });
  }

  void TearDown() override {
    window_.reset();
    Pump(20);  // takes any quit request still queued while this test's counter listens
    QObject::disconnect(quit_connection_);
  }

  std::unique_ptr<ui::TUpdaterMainFrm> window_;
  testing_support::FakeUpdate fake_;
  int quits_ = 0;  // quit requests the loop has taken
  QMetaObject::Connection quit_connection_;
};

}  // namespace ui_testing
