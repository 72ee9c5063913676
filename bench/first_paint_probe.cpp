// Linked into a Qt program for the start-up benchmark: once the first window has been painted, prints
// CLOCK_MONOTONIC in nanoseconds and ends the process at once. Nothing else in the program changes.
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace {

class FirstPaintProbe : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!seen_ && event->type() == QEvent::Paint) {
      // Any widget: a window covered by opaque children gets no paint event of its own, but the
      // children's paint events belong to the window's first paint.
      if (qobject_cast<QWidget*>(watched) != nullptr) {
        seen_ = true;
        // Queued: runs once this paint pass, and the flush of the backing store it ends with, are done.
        QMetaObject::invokeMethod(
            this,
            [] {
              timespec now{};
              clock_gettime(CLOCK_MONOTONIC, &now);
              std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
              std::fflush(stdout);
              _exit(0);
            },
            Qt::QueuedConnection);
      }
    }
    return false;
  }

 private:
  bool seen_ = false;
};

void InstallFirstPaintProbe() {
  QCoreApplication::instance()->installEventFilter(new FirstPaintProbe(QCoreApplication::instance()));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaintProbe)
