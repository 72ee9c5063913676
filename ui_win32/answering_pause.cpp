// See answering_pause.h.
#include "ui_win32/answering_pause.h"

#include <windows.h>

#include "ui_win32/application.h"

namespace ui {
namespace {

bool pausing = false;

}  // namespace

void PauseAnswering(std::chrono::milliseconds pause) {
  using Clock = std::chrono::steady_clock;
  // Set before any message is handled, since the window's WM_QUERYENDSESSION handler asks for it
  // from inside ProcessMessages.
  pausing = true;
  const Clock::time_point until = Clock::now() + pause;
  for (Clock::time_point now = Clock::now(); now < until; now = Clock::now()) {
    // Rounded up: 0.4 ms left waits 1 ms, where truncation to 0 would poll without waiting until
    // the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
    Application().ProcessMessages();
  }
  pausing = false;
}

bool PausingTheCommit() { return pausing; }

}  // namespace ui
