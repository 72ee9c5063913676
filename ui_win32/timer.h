// The start timer: a hidden window of its own and one system timer (identifier 1) on it while
// enabled. A tick calls OnTimer; a failure escaping it goes to the default error display.
#pragma once

#include <windows.h>

#include <functional>

#include "ui_win32/window_class.h"

namespace ui {

class TTimer : public MessageTarget {
 public:
  static constexpr UINT kDefaultInterval = 1000;

  TTimer();
  ~TTimer() override;
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  // Enabling asks the system for the timer and throws update::EOutOfResources with
  // update::kNoTimerMessage when none is left; disabling releases it.
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  void SetInterval(UINT milliseconds) { interval_ = milliseconds; }
  UINT Interval() const { return interval_; }
  HWND Handle() const { return handle_; }

  std::function<void()> OnTimer;

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  HWND handle_;
  UINT interval_ = kDefaultInterval;
  bool enabled_ = false;
};

}  // namespace ui
