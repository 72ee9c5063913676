// ASCII character classes, case folding and trimming, byte by byte and the same under every
// locale: protocol text (header names, hosts, cookies, settings keys) must not change its reading
// when the front-end switches the C library's LC_CTYPE to the user's locale, as <cctype> would.
#pragma once

#include <string>
#include <string_view>

namespace update::text {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsAlnum(char c) { return IsDigit(c) || IsAlpha(c); }

// The value of a hexadecimal digit (either case); -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }

// A-Z to a-z; every other byte, those above 0x7F included, unchanged.
constexpr char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ToLower(std::string_view text);

// Equal after folding A-Z to a-z; bytes above 0x7F must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Space and tab: HTTP's optional white space (RFC 9110 5.6.3), and what a settings line's names and
// values are trimmed of.
inline constexpr std::string_view kBlanks = " \t";

// text without the given characters at either end.
std::string_view Trim(std::string_view text, std::string_view characters = kBlanks);

}  // namespace update::text
