// The HTTP client's cookie store: in memory only, shared by every operation of one client.
// Parsing follows RFC 6265 section 5.2 with the client's own defaults for Domain and Path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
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

// Bounded as RFC 6265 6.1 allows: at most kPerDomain cookies for one domain and kTotal in all,
// the oldest dropped first, and no cookie over kLargest bytes; storing one cookie takes time
// independent of how many are stored, so an answer with thousands costs thousands of steps.
class TCookieStore {
 public:
  static constexpr std::size_t kPerDomain = 50;
  static constexpr std::size_t kTotal = 3000;
  static constexpr std::size_t kLargest = 4096;  // name and value together

  // Stores the cookie of one Set-Cookie value from an answer to host and path, secure when the
  // answer came over https. A cookie whose domain or path does not cover the answer is dropped; an
  // expired one removes its twin. A plain-http answer can neither set a Secure cookie nor replace
  // (or shadow) one of the same name (RFC 6265bis 5.7). A Domain naming a public suffix, or an IP
  // address other than host, is ignored: the cookie is stored as if it had none.
  void Store(const std::string& set_cookie, const std::string& host, const std::string& path, bool secure,
             std::int64_t now);
  // The Cookie header value for a request, "" when none applies, most recently stored first.
  // Drops expired cookies first.
  std::string HeaderFor(const std::string& host, const std::string& path, bool secure, std::int64_t now);

  std::size_t Size() const { return by_age_.size(); }
  // The most recently stored cookie; null when there is none.
  const Cookie* Newest() const { return by_age_.empty() ? nullptr : &by_age_.rbegin()->second; }

 private:
  void Erase(std::uint64_t stored);
  bool ShadowsSecureCookie(const Cookie& cookie) const;

  std::uint64_t next_ = 0;                  // the next cookie's place in storing order
  std::map<std::uint64_t, Cookie> by_age_;  // every cookie, oldest first
  // Each domain's cookies by their place in by_age_, oldest first: at most kPerDomain.
  std::unordered_map<std::string, std::vector<std::uint64_t>> by_domain_;
  // How many Secure cookies carry each name (lower case), so that an http answer's cookies are
  // checked against them only when one could be shadowed.
  std::unordered_map<std::string, std::size_t> secure_names_;
};

// Parses one Set-Cookie value received from host; nullopt when it carries no cookie.
std::optional<Cookie> ParseSetCookie(const std::string& set_cookie, const std::string& host,
                                     std::int64_t now);

}  // namespace update
