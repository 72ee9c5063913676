// See cookie_store.h. Expires dates go through the build's date reader (cookie_expires.h).
#include "update/http/cookie_store.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <string_view>

#include "update/http/cookie_expires.h"
#include "update/http/host_address.h"
#include "update/http/public_suffix.h"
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

// A numeric host: a dotted quad (or a shorthand of one) or a bracketed IPv6 address.
bool IsIpAddress(std::string_view name) {
  return NormalIpv4(name).has_value() || (!name.empty() && name.front() == '[');
}

// Domain and path rules at storing and sending: "." + host ends with the cookie's domain (so the
// host itself and every host below it match; an IP address matches only itself), and the request
// path begins with the cookie's path.
bool Covers(const Cookie& cookie, const std::string& host, const std::string& path) {
  const std::string dotted = WithLeadingDot(ToLower(host));
  const bool domain_matches = IsIpAddress(std::string_view(cookie.domain).substr(1))
                                  ? dotted == cookie.domain
                                  : EndsWith(dotted, cookie.domain);
  return domain_matches && StartsWith(path, cookie.path);
}

// RFC 6265 5.1.3, either way round: one of the two domains lies under the other.
bool DomainsOverlap(std::string_view a, std::string_view b) { return EndsWith(a, b) || EndsWith(b, a); }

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
  const std::string own_host = ToLower(host);
  if (domain) {
    // A Domain naming a public suffix ("com", "co.uk") would reach hosts of every owner under it,
    // and one naming an IP address other than the host ("0.0.1" from 127.0.0.1) would reach other
    // machines: such a Domain is ignored, and the cookie is the host's own.
    const std::string_view name = std::string_view(*domain).substr(domain->front() == '.' ? 1 : 0);
    if (name != own_host && (name.empty() || IsPublicSuffix(name) || IsIpAddress(name))) domain.reset();
  }
  cookie.domain = domain ? *domain : own_host;
  if (cookie.domain.empty() || cookie.domain.front() != '.') cookie.domain = WithLeadingDot(cookie.domain);
  cookie.path = path ? *path : "/";
  if (cookie.path.back() != '/') cookie.path += '/';
  return cookie;
}

void TCookieStore::Store(const std::string& set_cookie, const std::string& host, const std::string& path,
                         bool secure, std::int64_t now) {
  std::optional<Cookie> cookie = ParseSetCookie(set_cookie, host, now);
  if (!cookie || !Covers(*cookie, host, path)) return;
  if (cookie->name.size() + cookie->value.size() > kLargest) return;
  // RFC 6265bis 5.7: only a secure answer sets a Secure cookie or touches one of the same name.
  if (!secure && (cookie->secure || ShadowsSecureCookie(*cookie))) return;
  if (const auto domain = by_domain_.find(cookie->domain); domain != by_domain_.end()) {
    const std::vector<std::uint64_t>& places = domain->second;
    const auto twin = std::find_if(places.begin(), places.end(), [&](std::uint64_t stored) {
      return SameCookie(by_age_.at(stored), *cookie);
    });
    if (twin != places.end()) Erase(*twin);
  }
  if (Expired(*cookie, now)) return;
  const std::uint64_t place = next_++;
  if (cookie->secure) ++secure_names_[ToLower(cookie->name)];
  std::vector<std::uint64_t>& places = by_domain_[cookie->domain];
  by_age_.emplace(place, std::move(*cookie));
  places.push_back(place);
  if (places.size() > kPerDomain) Erase(places.front());
  if (by_age_.size() > kTotal) Erase(by_age_.begin()->first);
}

bool TCookieStore::ShadowsSecureCookie(const Cookie& cookie) const {
  if (secure_names_.find(ToLower(cookie.name)) == secure_names_.end()) return false;
  return std::any_of(by_age_.begin(), by_age_.end(), [&](const auto& stored) {
    const Cookie& old = stored.second;
    return old.secure && EqualsIgnoringCase(old.name, cookie.name) &&
           DomainsOverlap(old.domain, cookie.domain) && StartsWith(cookie.path, old.path);
  });
}

void TCookieStore::Erase(std::uint64_t place) {
  const auto stored = by_age_.find(place);
  if (stored == by_age_.end()) return;
  const Cookie& cookie = stored->second;
  if (cookie.secure) {
    const auto name = secure_names_.find(ToLower(cookie.name));
    if (name != secure_names_.end() && --name->second == 0) secure_names_.erase(name);
  }
  const auto domain = by_domain_.find(cookie.domain);
  if (domain != by_domain_.end()) {
    std::erase(domain->second, place);
    if (domain->second.empty()) by_domain_.erase(domain);
  }
  by_age_.erase(stored);
}

std::string TCookieStore::HeaderFor(const std::string& host, const std::string& path, bool secure,
                                    std::int64_t now) {
  std::vector<std::uint64_t> expired;
  for (const auto& [place, cookie] : by_age_)
    if (Expired(cookie, now)) expired.push_back(place);
  for (std::uint64_t place : expired) Erase(place);
  std::string header;
  for (auto stored = by_age_.rbegin(); stored != by_age_.rend(); ++stored) {
    const Cookie& cookie = stored->second;
    if (!Covers(cookie, host, path) || (cookie.secure && !secure)) continue;
    if (!header.empty()) header += "; ";
    header += cookie.name + "=" + cookie.value;
  }
  return header;
}

}  // namespace update
