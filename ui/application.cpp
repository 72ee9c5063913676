// The application object; see application.h.
#include "ui/application.h"

#include <QEvent>
#include <QEventLoop>
#include <exception>

#include "display/app_title.h"
#include "display/full_stop.h"
#include "ui/message_box.h"
#include "ui/tahoma_font.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"

namespace ui {
namespace {

const QEvent::Type kQuitRequest = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  title_ = QString::fromStdString(display::ApplicationTitle(applicationFilePath().toStdString()));
  RegisterTahoma();
  // The program ends only through the quit request, never because a window closed.
  setQuitOnLastWindowClosed(false);
}

void TApplication::Terminate() { postEvent(this, new QEvent(kQuitRequest)); }

int TApplication::Run() {
  if (terminated_) return 0;
  // A loop of our own rather than exec(): ending it leaves modal boxes (a failure shown after a
  // close request during the run) free to run their loops.
  QEventLoop loop;
  connect(this, &TApplication::QuitRequestTaken, &loop, &QEventLoop::quit);
  loop.exec();
  return 0;
}

bool TApplication::event(QEvent* event) {
  if (event->type() != kQuitRequest) return QApplication::event(event);
  terminated_ = true;
  // Ends the outer loop once control returns to it; a run in progress goes on to its end.
  emit QuitRequestTaken();
  return true;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const update::EAbort&) {
    // The silent abort is not an error to show.
  } catch (const update::Exception& error) {
    ShowException(QString::fromStdString(error.Message()));
  } catch (const std::exception& error) {
    ShowException(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    ShowException(QString::fromUtf8(update::kUnknownException));
  }
  return false;
}

void TApplication::ShowException(const QString& message) {
  const QString text = QString::fromStdString(display::WithFullStop(message.toStdString()));
  ShowErrorBox(activeWindow(), title_, text);
}

TApplication& Application() { return *static_cast<TApplication*>(QCoreApplication::instance()); }

}  // namespace ui
