// See cookie_store.h. Expires dates go through the build's date reader (cookie_expires.h).
#include "update/http/cookie_store.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <string_view>

#include "update/http/cookie_expires.h"
#include "update/text/ascii.h"

namespace update {
namespace {

using text::EqualsIgnoringCase;
using text::ToLower;
using text::Trim;

// Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + name and insert(0, ".").
std::string WithLeadingDot(std::string_view name) {
  std::string dotted(1, '.');
  dotted.append(name);
  return dotted;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// RFC 6265 5.2.2: delta-seconds, an optional "-" and digits; anything else is ignored.
std::optional<std::int64_t> MaxAgeExpiry(std::string_view value, std::int64_t now) {
  if (value.empty()) return std::nullopt;
  const bool negative = value.front() == '-';
  const std::string_view digits = negative ? value.substr(1) : value;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), text::IsDigit)) return std::nullopt;
  if (negative) return std::int64_t{0};
  std::int64_t seconds = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  const std::int64_t far = std::numeric_limits<std::int64_t>::max() - now;
  if (result.ec != std::errc{} || seconds > far) return std::numeric_limits<std::int64_t>::max();
  // Max-Age=0 means "already expired" (RFC 6265 5.2.2: the earliest representable time).
  return seconds == 0 ? std::int64_t{0} : now + static_cast<std::int64_t>(seconds);
}

bool Expired(const Cookie& cookie, std::int64_t now) { return cookie.expires && *cookie.expires <= now; }

bool SameCookie(const Cookie& a, const Cookie& b) {
  return EqualsIgnoringCase(a.name, b.name) && EqualsIgnoringCase(a.domain, b.domain) &&
         EqualsIgnoringCase(a.path, b.path);
}

// Domain and path rules at storing and sending: "." + host ends with the cookie's domain (so the
// host itself and every host below it match), and the request path begins with the cookie's path.
bool Covers(const Cookie& cookie, const std::string& host, const std::string& path) {
  return EndsWith(WithLeadingDot(ToLower(host)), cookie.domain) && StartsWith(path, cookie.path);
}

}  // namespace

std::int64_t SecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::optional<Cookie> ParseSetCookie(const std::string& set_cookie, const std::string& host,
                                     std::int64_t now) {
  std::string_view rest(set_cookie);
  const std::size_t pair_end = rest.find(';');
  const std::string_view pair = rest.substr(0, pair_end);
  rest = pair_end == std::string_view::npos ? std::string_view{} : rest.substr(pair_end + 1);

  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  Cookie cookie;
  cookie.name = Trim(pair.substr(0, equals));
  cookie.value = Trim(pair.substr(equals + 1));
  if (cookie.name.empty()) return std::nullopt;

  std::optional<std::int64_t> expires, max_age;
  std::optional<std::string> domain, path;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    const std::string_view attribute = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const std::size_t eq = attribute.find('=');
    const std::string key = ToLower(Trim(attribute.substr(0, eq)));
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : Trim(attribute.substr(eq + 1));
    if (key == "expires") {
      if (auto when = ExpiresTime(value)) expires = when;
    } else if (key == "max-age") {
      if (auto when = MaxAgeExpiry(value, now)) max_age = when;
    } else if (key == "domain") {
      if (!value.empty()) domain = ToLower(value);
    } else if (key == "path") {
      if (!value.empty()) path = std::string(value);
    } else if (key == "secure") {
      cookie.secure = true;
    } else if (key == "httponly") {
      cookie.http_only = true;
    }
  }

  cookie.expires = max_age ? max_age : expires;
  cookie.domain = domain ? *domain : ToLower(host);
  if (cookie.domain.front() != '.') cookie.domain = WithLeadingDot(cookie.domain);
  cookie.path = path ? *path : "/";
  if (cookie.path.back() != '/') cookie.path += '/';
  return cookie;
}

void TCookieStore::Store(const std::string& set_cookie, const std::string& host, const std::string& path,
                         std::int64_t now) {
  std::optional<Cookie> cookie = ParseSetCookie(set_cookie, host, now);
  if (!cookie || !Covers(*cookie, host, path)) return;
  std::erase_if(cookies_, [&](const Cookie& stored) { return SameCookie(stored, *cookie); });
  if (!Expired(*cookie, now)) cookies_.insert(cookies_.begin(), std::move(*cookie));
}

std::string TCookieStore::HeaderFor(const std::string& host, const std::string& path, bool secure,
                                    std::int64_t now) {
  std::erase_if(cookies_, [now](const Cookie& cookie) { return Expired(cookie, now); });
  std::string header;
  for (const Cookie& cookie : cookies_) {
    if (!Covers(cookie, host, path) || (cookie.secure && !secure)) continue;
    if (!header.empty()) header += "; ";
    header += cookie.name + "=" + cookie.value;
  }
  return header;
}

}  // namespace update
