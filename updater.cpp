// The updater program: one start is one update attempt. Prepares the application, creates the
// window and runs the message loop until the quit request; the exit status tells how the run ended
// (update/run/run_outcome.h). The Windows build has its own front-end (ui_win32/) behind the same
// names.
#ifdef _WIN32
#include "ui_win32/application.h"
#include "ui_win32/main_frm.h"
#else
#include "ui/application.h"
#include "ui/close_signals.h"
#include "ui/main_frm.h"
#endif
#include "update/install/install_lock.h"
#include "update/platform/standard_error.h"
#include "update/run/run_outcome.h"

int main(int argc, char** argv) {
  update::platform::KeepStandardStreamsOpen();
  ui::TApplication application(argc, argv);
  ui::TUpdaterMainFrm window;
#ifndef _WIN32
  // Termination signals are this system's close request for the window.
  ui::CloseSignals close_signals(&window);
#endif
  window.show();
  application.Run();
  // The folder as it was found, apart from the update itself.
  update::UnlockInstallDirectory();
#ifdef _WIN32
  const int ending_signal = 0;  // Windows ends a window program with messages, not signals
#else
  const int ending_signal = close_signals.Taken();
#endif
  return update::EndOfProgram(window.Outcome(), ending_signal);
}
