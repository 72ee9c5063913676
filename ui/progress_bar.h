// The download's progress bar: 32-bit range and position with the bar's rules (see
// display/progress_range.h), drawn by the toolkit, and a busy look when the length is unknown.
#pragma once

#include <QProgressBar>
#include <cstdint>

#include "display/progress_range.h"

namespace ui {

class TProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  explicit TProgressBar(QWidget* parent);

  std::int32_t Min() const { return range_.Min(); }
  std::int32_t Max() const { return range_.Max(); }
  std::int32_t Position() const { return range_.Position(); }
  // Throw update::EInvalidOperation update::kProgressRangeMessage, keeping the range.
  void SetMin(std::int32_t min);
  void SetMax(std::int32_t max);
  void SetPosition(std::int32_t position);

  // For rules that change range and position together; call Show afterwards.
  display::ProgressRange& Range() { return range_; }
  // Draws the held values, or activity instead of a fraction when busy.
  void Show(bool busy);

 private:
  display::ProgressRange range_;
};

}  // namespace ui
