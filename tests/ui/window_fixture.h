// Shared by the window's tests: one application object per test program, a fresh window per test
// with doubles for the engine steps, and a catcher for the modal boxes the window opens.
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

#include "tests/support/fake_response.h"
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

using testing_support::FakeResponse;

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

// A window whose run talks to doubles: a probe of probe_length, then a download that raises the
// receive-data events listed in events (announced length, count) and answers status.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    window_ = std::make_unique<ui::TUpdaterMainFrm>();
    update::UpdateSteps steps;
    steps.os_version = [this] { return os_; };
    steps.read_base_url = [] { return std::string("http://127.0.0.1:1/"); };
    steps.head = [this](const std::string&) -> update::HTTPResponsePtr {
      if (probe_failure_) throw update::ENetURIException(probe_failure_);
      return std::make_shared<FakeResponse>(200, probe_length_);
    };
    steps.get = [this](const std::string&, update::TMemoryStream&) -> update::HTTPResponsePtr {
      ++downloads_;
      for (const auto& [length, count] : events_) {
        bool abort = false;
        window_->NetHTTPClient1ReceiveData(nullptr, length, count, abort);
        labels_.push_back(window_->Label3->text().toStdString());
        positions_.push_back(window_->ProgressBar1->Position());
        if (during_download_) during_download_();
      }
      return std::make_shared<FakeResponse>(status_, 0);
    };
    steps.check_signature = [](const update::TMemoryStream&) {};
    steps.install = [this](const update::TMemoryStream&, const std::function<void()>& terminate) {
      ++installs_;
      terminate();
    };
    window_->SetUpdateSteps(std::move(steps));
    quit_connection_ = QObject::connect(&App(), &ui::TApplication::QuitRequestTaken, [this] { ++quits_; });
  }

  void TearDown() override {
    window_.reset();
    Pump(20);  // takes any quit request still queued while this test's counter listens
    QObject::disconnect(quit_connection_);
  }

  std::unique_ptr<ui::TUpdaterMainFrm> window_;
  update::platform::OsVersion os_{};
  const char* probe_failure_ = nullptr;
  std::int64_t probe_length_ = 100;
  std::vector<std::pair<std::int64_t, std::int64_t>> events_;
  std::function<void()> during_download_;
  int status_ = 200;
  int downloads_ = 0;
  int installs_ = 0;
  int quits_ = 0;  // quit requests the loop has taken
  QMetaObject::Connection quit_connection_;
  std::vector<std::string> labels_;
  std::vector<std::int32_t> positions_;
};

}  // namespace ui_testing
