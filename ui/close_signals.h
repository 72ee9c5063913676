// SIGTERM, SIGINT and SIGHUP (a session ending, a terminal closed, Ctrl+C) reach the window as a
// close request: the quit is requested and a run in progress still finishes, so no package is
// left half unpacked; a message box open at the time closes, so the program ends.
#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace ui {

class CloseSignals : public QObject {
  Q_OBJECT

 public:
  explicit CloseSignals(QWidget* window);
  ~CloseSignals() override;

 private:
  void TakeSignal();

  QWidget* window_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace ui
