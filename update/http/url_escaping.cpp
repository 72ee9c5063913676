// See url_escaping.h.
#include "update/http/url_escaping.h"

namespace update {
namespace {

// Control characters and DEL are not counted here, so they stay raw and url_parser's Parse still
// refuses them.
bool Unsafe(unsigned char c) {
  if (c == ' ' || c >= 0x80) return true;
  for (char listed : std::string_view("\"<>\\^`{|}"))
    if (c == static_cast<unsigned char>(listed)) return true;
  return false;
}

// Where the path begins: after "scheme://authority" when the text has one, else at once.
std::size_t TargetStart(std::string_view url) {
  const std::size_t separator = url.find("://");
  // A reference such as "//host/a b" has an authority but no scheme: the search skips its two
  // slashes and gives 6.
  if (separator == std::string_view::npos) return url.starts_with("//") ? url.find_first_of("/?#", 2) : 0;
  return url.find_first_of("/?#", separator + 3);
}

}  // namespace

std::string EscapeAddress(std::string_view url) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::size_t start = TargetStart(url);
  if (start == std::string_view::npos) return std::string(url);
  std::string escaped(url.substr(0, start));
  // Unsigned, so that a byte such as 0xC3 indexes kHex with 12 and 3, giving "%C3", never a
  // negative number.
  for (unsigned char c : url.substr(start)) {
    if (Unsafe(c)) {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return escaped;
}

}  // namespace update
