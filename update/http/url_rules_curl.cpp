// Address rules over curl's URL API, so addresses are read as the transport reads them. Location
// resolution is our own (url_resolution.cpp), shared with the Windows build.
#include <curl/curl.h>

#include <memory>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/http/curl_library_curl.h"
#include "update/http/host_address.h"
#include "update/http/idn_host.h"
#include "update/http/url_escaping.h"
#include "update/http/url_rules.h"
#include "update/text/ascii.h"

namespace update {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { Curl().url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlStringDeleter {
  void operator()(char* text) const { Curl().free(text); }
};

[[noreturn]] void ThrowInvalidUrl() { throw ENetURIException(kInvalidUrl); }

// curl reads "http:/h" and "http:///h" as "http://h/"; an http address needs "//" and a
// non-empty authority (RFC 3986 3.2), so those are refused before curl sees them.
bool HasAuthority(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos) return false;
  const std::size_t authority = colon + 3;
  return url.compare(colon, 3, "://") == 0 && authority < url.size() && url[authority] != '/' &&
         url[authority] != '?' && url[authority] != '#';
}

UrlHandle NewUrlHandle() {
  UrlHandle handle(Curl().url());
  if (!handle) throw EOutOfMemory(kOutOfMemory);
  return handle;
}

// One part of a parsed address; an absent optional part reads as empty.
std::string Part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* raw = nullptr;
  const CURLUcode code = Curl().url_get(url, part, &raw, flags);
  std::unique_ptr<char, CurlStringDeleter> text(raw);
  if (code == CURLUE_OUT_OF_MEMORY) throw EOutOfMemory(kOutOfMemory);
  if (code != CURLUE_OK || !text) return {};
  return text.get();
}

RequestUrl Split(CURLU* url) {
  RequestUrl parts;
  parts.scheme = text::ToLower(Part(url, CURLUPART_SCHEME));
  if (parts.scheme != "http" && parts.scheme != "https") ThrowInvalidUrl();
  parts.host = text::ToLower(Part(url, CURLUPART_HOST));
  // curl decodes "%7f" in a host name to DEL, which no address it writes may carry (found by
  // fuzzing: the request address of an accepted address was refused).
  if (parts.host.empty() || parts.host.find('\x7f') != std::string::npos) ThrowInvalidUrl();
  parts.host = AsciiHostName(parts.host);
  // curl reads IPv4 shorthands before it decodes escapes, so "%31%32%37" stays "127" here while
  // the address written back, "http://127/", goes to 0.0.0.127 (found by fuzzing).
  if (auto quad = NormalIpv4(parts.host)) parts.host = *quad;
  const std::string port = Part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  try {
    parts.port = std::stoi(port);
  } catch (const std::exception&) {
    ThrowInvalidUrl();
  }
  // curl parses port 0 but will not build an address with it, so a request would quietly go to
  // the scheme's default port instead.
  if (parts.port < 1 || parts.port > 65535) ThrowInvalidUrl();
  parts.path = Part(url, CURLUPART_PATH);
  if (parts.path.empty()) parts.path.push_back('/');  // not = "/": GCC 12 warns falsely (-Wrestrict)
  parts.query = Part(url, CURLUPART_QUERY);
  parts.user = Part(url, CURLUPART_USER, CURLU_URLDECODE);
  parts.password = Part(url, CURLUPART_PASSWORD, CURLU_URLDECODE);
  return parts;
}

// Builds the address back from its parts with the credentials as given. The path and query are
// appended as they stand: curl's URL API writes the escapes of a path or query set on their own
// in lower case, and a server may check a signature over the exact address.
std::string Join(const RequestUrl& parts, bool with_credentials) {
  UrlHandle url = NewUrlHandle();
  Curl().url_set(url.get(), CURLUPART_SCHEME, parts.scheme.c_str(), CURLU_NON_SUPPORT_SCHEME);
  Curl().url_set(url.get(), CURLUPART_HOST, parts.host.c_str(), 0);
  Curl().url_set(url.get(), CURLUPART_PORT, std::to_string(parts.port).c_str(), 0);
  if (with_credentials && parts.HasCredentials()) {
    Curl().url_set(url.get(), CURLUPART_USER, parts.user.c_str(), CURLU_URLENCODE);
    Curl().url_set(url.get(), CURLUPART_PASSWORD, parts.password.c_str(), CURLU_URLENCODE);
  }
  // The default port stays out of the text so the Host header carries the bare host name.
  std::string joined = Part(url.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  if (joined.ends_with('/')) joined.pop_back();  // curl's "/" for the empty path; parts.path has one
  joined += parts.path;
  if (!parts.query.empty()) {
    joined += '?';
    joined += parts.query;
  }
  return joined;
}

}  // namespace

std::string RequestUrl::WithoutCredentials() const { return Join(*this, false); }
std::string RequestUrl::Full() const { return Join(*this, true); }

RequestUrl ParseRequestUrl(const std::string& url) {
  // curl would read only up to a NUL byte; an address with one is refused like any control
  // character (found by fuzzing against our own parser).
  if (!HasAuthority(url) || url.find('\0') != std::string::npos) ThrowInvalidUrl();
  UrlHandle handle = NewUrlHandle();
  const std::string escaped = EscapeAddress(url);
  // No default scheme: a bare name such as "kelvor.zip" must fail rather than become http://.
  if (Curl().url_set(handle.get(), CURLUPART_URL, escaped.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    ThrowInvalidUrl();
  return Split(handle.get());
}

}  // namespace update
