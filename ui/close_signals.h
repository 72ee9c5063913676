// SIGTERM, SIGINT and SIGHUP (a session ending, a terminal closed, Ctrl+C) end the program: the
// quit is requested and the application told that the session ends, so a probe or download in
// progress is abandoned at once with nothing written, while an installation already under way
// finishes first (it takes no events), so no product is left half replaced; a message box open at
// the time closes, so the program ends.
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

  // The first signal that ended the program; 0 while none has.
  int Taken() const { return taken_; }

 private:
  void TakeSignal();

  QWidget* window_;
  QSocketNotifier* notifier_ = nullptr;
  int taken_ = 0;
};

}  // namespace ui
