// See answering_pause.h.
#include "ui/answering_pause.h"

#include <QEventLoop>
#include <QTimer>

namespace ui {

void PauseAnswering(std::chrono::milliseconds pause) {
  // A loop of its own: the quit request ends only the program's outer loop.
  QEventLoop loop;
  QTimer::singleShot(pause, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace ui
