// The application object of the Windows front-end: the message loop and its quit request,
// message processing during the run, the application title and the default error display for
// anything that escapes an event or message handler.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

namespace ui {

class TApplication {
 public:
  // Prepares the common controls and derives the title from the executable's name.
  TApplication(int argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // The window whose keyboard navigation (Tab, the focused button's Enter) the loop handles and
  // which owns the message boxes.
  void SetMainWindow(HWND window) { main_window_ = window; }
  HWND MainWindow() const { return main_window_; }

  // Posts the quit request. The caller carries on to its end; the loop ends when it takes it.
  void Terminate();
  // Set once the quit request has been taken.
  bool Terminated() const { return terminated_; }
  // The user's session ends: unlike the window's own close request, which lets a run finish, a
  // transfer in progress is abandoned (the window's handlers check this). The caller also
  // requests the quit.
  void EndSession() { session_ending_ = true; }
  bool SessionEnding() const { return session_ending_; }
  // The executable's name cut at its first ".", the rest after its first character in lower
  // case (UTF-8): every message box's caption.
  const std::string& Title() const { return title_; }

  // Handles every waiting message and returns once the queue is empty; never waits. Taking the
  // quit request only sets the flag.
  void ProcessMessages();
  // Runs the message loop until the quit request is taken; returns 0 (the program body makes
  // the exit status from the run's outcome).
  int Run();

  // The default error display: the silent abort is ignored; any other failure's text, with a
  // full stop added, in a box with the stop icon.
  void HandleException(std::exception_ptr failure);

 private:
  void Dispatch(MSG& message);

  TApplication* previous_;  // the one this replaced, back in place when this one goes
  std::string title_;
  HWND main_window_ = nullptr;
  bool terminated_ = false;
  bool session_ending_ = false;
};

// The application object of this process.
TApplication& Application();

// Runs a window procedure's work; a failure escaping it goes to the default error display rather
// than unwinding through the system's code.
template <typename Work>
LRESULT Guarded(Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    Application().HandleException(std::current_exception());
    return 0;
  }
}

}  // namespace ui
