// The start timer; see timer.h.
#include "ui_win32/timer.h"

#include "update/exceptions.h"
#include "update/failure_texts.h"

namespace ui {
namespace {

// Identifies the one timer on the message-only window; SetEnabled starts and stops it, and
// HandleMessage turns its ticks into OnTimer calls.
constexpr UINT_PTR kTimerId = 1;

}  // namespace

TTimer::TTimer() {
  OwnWindowParams params{L"TTimerWindow"};
  params.parent = HWND_MESSAGE;  // a message-only window: never shown, never in any list of windows
  handle_ = CreateOwnWindow(params, this);
}

TTimer::~TTimer() {
  if (enabled_) ::KillTimer(handle_, kTimerId);
  ::DestroyWindow(handle_);
}

void TTimer::SetEnabled(bool enabled) {
  // Enabling a running timer again does nothing, so a new interval counts only after disabling and
  // enabling.
  if (enabled == enabled_) return;
  if (enabled) {
    if (::SetTimer(handle_, kTimerId, interval_, nullptr) == 0)
      throw update::EOutOfResources(update::kNoTimerMessage);
  } else {
    ::KillTimer(handle_, kTimerId);
  }
  // Reached only on success: a failed SetTimer throws with enabled_ still false.
  enabled_ = enabled;
}

LRESULT TTimer::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER && wparam == kTimerId) {
    // KillTimer leaves an already queued WM_TIMER in place, so a late tick is dropped here.
    if (enabled_ && OnTimer) OnTimer();
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace ui
