// The updater program: one start is one update attempt. Prepares the application, creates the
// window and runs the message loop until the quit request; the exit code is always 0.
#include "ui/application.h"
#include "ui/close_signals.h"
#include "ui/main_frm.h"

int main(int argc, char** argv) {
  ui::TApplication application(argc, argv);
  ui::TUpdaterMainFrm window;
  // Termination signals are this system's close request for the window.
  ui::CloseSignals close_signals(&window);
  window.show();
  return application.Run();
}
