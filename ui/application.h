// The application object: the message loop, the quit request, the application title and the
// default error display for anything that escapes an event handler.
#pragma once

#include <QApplication>
#include <QString>

namespace ui {

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  // Posts the quit request. The caller carries on to its end; the loop ends when it takes it.
  void Terminate();
  // Set once the quit request has been taken.
  bool Terminated() const { return terminated_; }
  // The system asks the program to end (a termination signal): unlike the window's own close
  // request, which lets a run finish, a transfer in progress is abandoned (the window's handlers
  // check this). The caller also requests the quit.
  void EndSession() { session_ending_ = true; }
  bool SessionEnding() const { return session_ending_; }
  // The executable's name, cut at its first ".", the rest of it in lower case: every message
  // box's caption.
  const QString& Title() const { return title_; }

  // Runs the message loop until the quit request is taken; returns 0 (the program body makes
  // the exit status from the run's outcome).
  int Run();

  // Every event passes here; an exception escaping its handler is shown, never unwound through Qt.
  bool notify(QObject* receiver, QEvent* event) override;

 signals:
  // The loop has taken the quit request.
  void QuitRequestTaken();

 protected:
  bool event(QEvent* event) override;

 private:
  void ShowException(const QString& message);

  QString title_;
  bool terminated_ = false;
  bool session_ending_ = false;
};

// The application object of this process.
TApplication& Application();

}  // namespace ui
