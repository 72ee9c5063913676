// The download's progress bar: the system's progress bar control with the 32-bit range and
// position rules of display/progress_range.h, and a marquee when the length is unknown.
#pragma once

#include <windows.h>

#include <cstdint>

#include "display/progress_range.h"
#include "ui_win32/panel.h"

namespace ui {

class TProgressBar {
 public:
  TProgressBar(TPanel* panel, const RECT& bounds);

  HWND Handle() const { return handle_; }
  std::int32_t Min() const { return range_.Min(); }
  std::int32_t Max() const { return range_.Max(); }
  std::int32_t Position() const { return range_.Position(); }
  // Throw update::EInvalidOperation update::kProgressRangeMessage, keeping the range.
  void SetMin(std::int32_t min);
  void SetMax(std::int32_t max);
  void SetPosition(std::int32_t position);

  // For rules that change range and position together; call Show afterwards.
  display::ProgressRange& Range() { return range_; }
  // Gives the control the held values, or a marquee instead of a fraction when busy.
  void Show(bool busy);
  bool Busy() const { return busy_; }

 private:
  HWND handle_;
  display::ProgressRange range_;
  bool busy_ = false;
};

}  // namespace ui
