// The HTTP client's cookie store: in memory only, shared by every operation of one client.
// Parsing follows RFC 6265 section 5.2 with the client's own defaults for Domain and Path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace update {

// Times are seconds since 1970 in 64 bits: the 32-bit Windows build's time_t ends in 2038, and an
// expiry beyond it must not wrap into the past (dropping the cookie).
std::int64_t SecondsNow();

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;  // lower case, always with a leading "."
  std::string path;    // always ends in "/"
  std::optional<std::int64_t> expires;
  bool secure = false;
  bool http_only = false;
};

class TCookieStore {
 public:
  // Stores the cookie of one Set-Cookie value from an answer to host and path. A cookie whose
  // domain or path does not cover the answer is dropped; an expired one removes its twin.
  void Store(const std::string& set_cookie, const std::string& host, const std::string& path,
             std::int64_t now);
  // The Cookie header value for a request, "" when none applies. Drops expired cookies first.
  std::string HeaderFor(const std::string& host, const std::string& path, bool secure, std::int64_t now);

  // Most recently added first.
  const std::vector<Cookie>& Cookies() const { return cookies_; }

 private:
  std::vector<Cookie> cookies_;
};

// Parses one Set-Cookie value received from host; nullopt when it carries no cookie.
std::optional<Cookie> ParseSetCookie(const std::string& set_cookie, const std::string& host,
                                     std::int64_t now);

}  // namespace update
