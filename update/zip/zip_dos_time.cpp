// See zip_dos_time.h.
#include "update/zip/zip_dos_time.h"

namespace update::zip {
namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, as it indexes the table; DosDateTime tests that before its call.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::tm> DosDateTime(std::uint16_t date, std::uint16_t time) {
  // Seven bits of year, four of month, five of day: 0x5A21 gives 45, 1 and 1, so 1 January 2025.
  const int year = 1980 + (date >> 9);
  const int month = (date >> 5) & 0x0F;
  const int day = date & 0x1F;
  const int hour = time >> 11;
  const int minute = (time >> 5) & 0x3F;
  // Stored in two-second units: 29 means 58, while 30 and 31 give 60 and 62 and are refused below.
  const int second = 2 * (time & 0x1F);
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  std::tm result{};
  result.tm_year = year - 1900;
  result.tm_mon = month - 1;
  result.tm_mday = day;
  result.tm_hour = hour;
  result.tm_min = minute;
  result.tm_sec = second;
  // Leaves it to mktime to determine whether daylight saving time applies.
  result.tm_isdst = -1;
  return result;
}

}  // namespace update::zip
