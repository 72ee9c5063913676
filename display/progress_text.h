// The texts of the percentage label: a whole percentage while the package's length is known,
// otherwise the amount received so far.
#pragma once

#include <cstdint>
#include <string>

namespace display {

// "N%" with N the exact whole part of position x 100 / max (integer arithmetic, so 53 of 100 is
// "53%"). max must be positive.
std::string PercentText(std::int32_t position, std::int32_t max);

// The amount received in decimal units, never rounded up, in at most three digits so that every
// amount a download can hold (below 2 GiB) fits the label's room beside the bar: one digit after
// the point below ten units, whole units from ten on. "512 B", "3.4 MB", "14 MB", "999 MB", "2.1 GB".
std::string AmountText(std::int64_t bytes);

}  // namespace display
