// The progress bar; see progress_bar.h.
#include "ui_win32/progress_bar.h"

#include <commctrl.h>

#include "ui_win32/window_class.h"

namespace ui {

// Holds range and position in range_ and copies them to the system control through Show. The
// setters change the held value first, so one that throws leaves the control untouched; one that
// succeeds also ends a marquee.
TProgressBar::TProgressBar(TPanel* panel, const RECT& bounds)
    : handle_(CreateControl(PROGRESS_CLASSW, 0, 0, bounds, panel->Handle(), 0, L"")) {
  Show(false);
}

void TProgressBar::SetMin(std::int32_t min) {
  range_.SetMin(min);
  Show(false);
}

void TProgressBar::SetMax(std::int32_t max) {
  range_.SetMax(max);
  Show(false);
}

void TProgressBar::SetPosition(std::int32_t position) {
  range_.SetPosition(position);
  Show(false);
}

// Style and animation are switched only when the mode changes. While busy, the held numbers are
// not sent; the next Show(false) sends them. A range of 5 to 5 is drawn as 0 to 1 at 0, though Min
// and Max still report 5.
void TProgressBar::Show(bool busy) {
  if (busy != busy_) {
    busy_ = busy;
    const LONG_PTR style = ::GetWindowLongPtrW(handle_, GWL_STYLE);
    ::SetWindowLongPtrW(handle_, GWL_STYLE, busy ? style | PBS_MARQUEE : style & ~LONG_PTR{PBS_MARQUEE});
    ::SendMessageW(handle_, PBM_SETMARQUEE, busy ? TRUE : FALSE, 0);
  }
  if (busy) return;
  // An empty range still draws as an empty bar.
  if (range_.Min() == range_.Max()) {
    ::SendMessageW(handle_, PBM_SETRANGE32, 0, 1);
    ::SendMessageW(handle_, PBM_SETPOS, 0, 0);
    return;
  }
  ::SendMessageW(handle_, PBM_SETRANGE32, static_cast<WPARAM>(range_.Min()),
                 static_cast<LPARAM>(range_.Max()));
  ::SendMessageW(handle_, PBM_SETPOS, static_cast<WPARAM>(range_.Position()), 0);
}

}  // namespace ui
