// The MS-DOS date and time fields of a ZIP header (APPNOTE 4.4.6) as a local calendar time.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace update::zip {

// Empty when the fields hold no valid calendar date and time of day (month 0, day 31 of April,
// 24 o'clock, 60 seconds, ...).
std::optional<std::tm> DosDateTime(std::uint16_t date, std::uint16_t time);

}  // namespace update::zip
