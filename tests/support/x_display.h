// A private X server (Xvfb) for a test that runs the real program with its X11 front-end, and
// what a user would see on it: the top-level windows that are showing, by title, and the close
// request a window manager sends when the user closes one. The server is stopped when the object
// goes.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_process.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

class XDisplay {
 public:
  struct Window {
    unsigned long id;
    std::string title;  // UTF-8
    bool dialog;        // the program marks it a dialog (a message box)
    int x = 0;          // its top-left on the desktop
    int y = 0;
  };

  // One screen of 1024 x 768; several ("1024x768x24" each) make one desktop of side-by-side
  // monitors (Xinerama), the first of them the primary.
  explicit XDisplay(const std::vector<std::string>& screens = {"1024x768x24"});
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // For the program's environment: DISPLAY=:N and the X11 front-end.
  std::vector<std::string> Environment() const;
  // The top-level windows that are mapped now.
  std::vector<Window> ShowingWindows() const;
  // The first showing window with this title, waiting up to limit for one to appear.
  std::optional<Window> WaitForWindow(const std::string& title, std::chrono::milliseconds limit) const;
  // What a window manager sends when the user closes the window (WM_DELETE_WINDOW).
  void RequestClose(const Window& window) const;

 private:
  TempDir dir_;
  std::unique_ptr<ProgramProcess> server_;
  int number_ = -1;
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace testing_support
