// Expires dates of Set-Cookie values, read as RFC 6265 5.1.1 describes (every time is UTC).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace update {

// The time text names; nullopt when it names none (a missing part, a day that does not exist,
// a year before 1601).
std::optional<std::int64_t> ParseCookieDate(std::string_view text);

}  // namespace update
