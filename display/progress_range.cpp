// Progress bar range rules; see progress_range.h.
#include "display/progress_range.h"

#include <algorithm>

#include "update/exceptions.h"
#include "update/failure_texts.h"

namespace display {

void ProgressRange::SetMin(std::int32_t min) { SetRange(min, max_); }

void ProgressRange::SetMax(std::int32_t max) { SetRange(min_, max); }

void ProgressRange::SetRange(std::int32_t min, std::int32_t max) {
  if (min > max) throw update::EInvalidOperation(update::kProgressRangeMessage);
  min_ = min;
  max_ = max;
  position_ = std::clamp(position_, min_, max_);
}

void ProgressRange::SetPosition(std::int32_t position) { position_ = std::clamp(position, min_, max_); }

}  // namespace display
