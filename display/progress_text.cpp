// Percentage and amount texts; see progress_text.h.
#include "display/progress_text.h"

namespace display {

std::string PercentText(std::int32_t position, std::int32_t max) {
  // 64-bit, so position x 100 cannot overflow for any 32-bit pair.
  const std::int64_t percent = std::int64_t{position} * 100 / max;
  return std::to_string(percent) + "%";
}

std::string AmountText(std::int64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes < 0 ? 0 : bytes) + " B";
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  std::int64_t unit = 1000;
  std::size_t index = 0;
  while (index + 1 < std::size(kUnits) && bytes >= unit * 1000) {
    unit *= 1000;
    ++index;
  }
  const std::int64_t tenths = bytes / (unit / 10);
  if (tenths >= 100) return std::to_string(tenths / 10) + " " + kUnits[index];
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[index];
}

}  // namespace display
