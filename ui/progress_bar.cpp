// The progress bar; see progress_bar.h.
#include "ui/progress_bar.h"

namespace ui {

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent) {
  setOrientation(Qt::Horizontal);
  setTextVisible(false);
  setFocusPolicy(Qt::NoFocus);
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

void TProgressBar::Show(bool busy) {
  if (busy) {
    setRange(0, 0);
    return;
  }
  // An empty range still draws as an empty bar, not as the toolkit's busy look.
  if (range_.Min() == range_.Max()) {
    setRange(0, 1);
    setValue(0);
    return;
  }
  setRange(range_.Min(), range_.Max());
  setValue(range_.Position());
}

}  // namespace ui
