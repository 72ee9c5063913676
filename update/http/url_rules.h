// Address rules of the HTTP client: which addresses it accepts, how they split into the parts a
// request needs, and how a redirect's Location resolves against the current address.
#pragma once

#include <string>

namespace update {

// An absolute http or https address split for one request.
struct RequestUrl {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // lower case
  int port = 0;        // 80 or 443 when the address names none
  std::string path;    // "/" when the address has none
  std::string query;   // without "?"; empty when none
  std::string user;
  std::string password;

  bool HasCredentials() const { return !user.empty() || !password.empty(); }
  bool IsSecure() const { return scheme == "https"; }
  // The address a request goes to: no user information and no fragment.
  std::string WithoutCredentials() const;
  // The full address, user information included, so a relative Location keeps it (RFC 3986 5.2).
  std::string Full() const;
};

// Splits url; anything but an absolute http or https address with a host throws
// ENetURIException kInvalidUrl.
RequestUrl ParseRequestUrl(const std::string& url);

// Resolves location against base as an RFC 3986 reference; throws kInvalidUrl when the result
// is not an address ParseRequestUrl accepts.
RequestUrl ResolveLocation(const RequestUrl& base, const std::string& location);

}  // namespace update
