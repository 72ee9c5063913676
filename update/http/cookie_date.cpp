// See cookie_date.h. Hand-written for the Windows build, which has no curl_getdate; the system's
// WinHttpTimeToSystemTime reads only the RFC 1123 form, and RFC 6265 asks for the lenient
// token-by-token reading below.
#include "update/http/cookie_date.h"

#include <array>
#include <cstdint>
#include <string>

#include "update/text/ascii.h"

namespace update {
namespace {

// RFC 6265 5.1.1: %x09 / %x20-2F / %x3B-40 / %x5B-60 / %x7B-7E.
bool IsDelimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2f) || (c >= 0x3b && c <= 0x40) || (c >= 0x5b && c <= 0x60) ||
         (c >= 0x7b && c <= 0x7e);
}

// 1*max DIGIT at the start of token, at least min of them, followed by the token's end or a
// non-digit; advances token past the digits.
std::optional<int> Digits(std::string_view& token, std::size_t min, std::size_t max) {
  std::size_t count = 0;
  int value = 0;
  while (count < token.size() && text::IsDigit(token[count])) {
    if (++count > max) return std::nullopt;
    value = value * 10 + (token[count - 1] - '0');
  }
  if (count < min) return std::nullopt;
  token.remove_prefix(count);
  return value;
}

struct Time {
  int hour, minute, second;
};

// time = hms-time ( non-digit *OCTET ); hms-time = time-field ":" time-field ":" time-field.
std::optional<Time> TimeToken(std::string_view token) {
  Time time{};
  int* fields[] = {&time.hour, &time.minute, &time.second};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (token.empty() || token.front() != ':') return std::nullopt;
      token.remove_prefix(1);
    }
    const auto value = Digits(token, 1, 2);
    if (!value) return std::nullopt;
    *fields[i] = *value;
  }
  return time;
}

// month = ( "jan" / ... / "dec" ) *OCTET, without regard to case; 1 to 12.
std::optional<int> MonthToken(std::string_view token) {
  static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  if (token.size() < 3) return std::nullopt;
  const std::string prefix = text::ToLower(token.substr(0, 3));
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (prefix == kMonths[i]) return static_cast<int>(i) + 1;
  return std::nullopt;
}

bool IsLeap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian); hand-written because
// timegm is missing on Windows and mktime would apply the local time zone.
std::int64_t DaysFromEpoch(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::optional<std::int64_t> ParseCookieDate(std::string_view text) {
  std::optional<Time> time;
  std::optional<int> day, month, year;
  while (!text.empty()) {
    while (!text.empty() && IsDelimiter(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    std::size_t length = 0;
    while (length < text.size() && !IsDelimiter(static_cast<unsigned char>(text[length]))) ++length;
    const std::string_view token = text.substr(0, length);
    text.remove_prefix(length);
    if (token.empty()) continue;
    // Each token fills the first of time, day, month and year it matches that is still open.
    if (!time && (time = TimeToken(token))) continue;
    if (!day) {
      std::string_view digits = token;
      if ((day = Digits(digits, 1, 2))) continue;
    }
    if (!month && (month = MonthToken(token))) continue;
    if (!year) {
      std::string_view digits = token;
      year = Digits(digits, 2, 4);
    }
  }
  if (!time || !day || !month || !year) return std::nullopt;
  int full_year = *year;
  if (full_year >= 70 && full_year <= 99) full_year += 1900;
  if (full_year >= 0 && full_year <= 69) full_year += 2000;
  if (*day < 1 || *day > 31 || full_year < 1601 || time->hour > 23 || time->minute > 59 || time->second > 59)
    return std::nullopt;
  if (*day > DaysInMonth(full_year, *month)) return std::nullopt;
  const std::int64_t seconds =
      DaysFromEpoch(full_year, *month, *day) * 86400 + time->hour * 3600 + time->minute * 60 + time->second;
  return static_cast<std::int64_t>(seconds);
}

}  // namespace update
