// Resolution of a redirect's Location against the current address (RFC 3986 5.2), the same in
// both builds; the resolved address is then read by ParseRequestUrl. Written here rather than left
// to curl, whose shortcut for relative references misses RFC 3986 5.4's "#s" and "" examples and
// turns "./" followed by "/" into a single "/".
#include <string>
#include <string_view>

#include "update/http/url_rules.h"
#include "update/text/ascii.h"

namespace update {
namespace {

// RFC 3986 3.1: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":".
bool HasScheme(std::string_view reference) {
  const std::size_t colon = reference.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  if (!text::IsAlpha(reference.front())) return false;
  for (char c : reference.substr(0, colon))
    if (!text::IsAlnum(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

// "scheme://userinfo@host:port" of an address: Full() up to its path, which always begins with "/".
std::string SchemeAndAuthority(const RequestUrl& base) {
  const std::string full = base.Full();
  return full.substr(0, full.find('/', full.find("://") + 3));
}

}  // namespace

RequestUrl ResolveLocation(const RequestUrl& base, const std::string& location) {
  // Nothing but a fragment: the same address, as the fragment is never sent.
  if (location.empty() || location.front() == '#') return base;
  // Servers send spaces and raw UTF-8 in Locations, relative and absolute: the address rules
  // escape what the resolved address carries (url_escaping.h), as for the start address.
  const std::string& reference = location;
  // An absolute reference replaces the address (RFC 3986 5.2.2).
  if (HasScheme(reference)) return ParseRequestUrl(reference);
  if (reference.starts_with("//")) return ParseRequestUrl(base.scheme + ":" + reference);
  const std::string prefix = SchemeAndAuthority(base);
  if (reference.front() == '/') return ParseRequestUrl(prefix + reference);
  if (reference.front() == '?') return ParseRequestUrl(prefix + base.path + reference);
  // RFC 3986 5.2.3: the base path up to its last "/", then the reference; parsing removes dot
  // segments (5.2.4) and keeps the base's user information (5.2.2).
  return ParseRequestUrl(prefix + base.path.substr(0, base.path.rfind('/') + 1) + reference);
}

}  // namespace update
