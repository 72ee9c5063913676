// The progress bar's range and position rules, shared by every front-end's bar: a range whose
// minimum would pass its maximum is refused with the bar's message, and the position is held
// inside the range.
#pragma once

#include <cstdint>

namespace display {

class ProgressRange {
 public:
  std::int32_t Min() const { return min_; }
  std::int32_t Max() const { return max_; }
  std::int32_t Position() const { return position_; }

  // Both throw update::EInvalidOperation with update::kProgressRangeMessage and keep the range
  // when the new pair would have its minimum above its maximum. Equal ends are allowed.
  void SetMin(std::int32_t min);
  void SetMax(std::int32_t max);
  // Holds the value within [Min, Max].
  void SetPosition(std::int32_t position);

 private:
  void SetRange(std::int32_t min, std::int32_t max);

  std::int32_t min_ = 0;
  std::int32_t max_ = 100;
  std::int32_t position_ = 0;
};

}  // namespace display
