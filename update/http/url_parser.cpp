// See url_parser.h. Hand-written because the Windows build has no curl; the system's own URL
// functions (WinHttpCrackUrl, UrlCombine) were set aside: they split and combine addresses by rules
// of their own, neither RFC 3986's nor curl's, so the two builds would accept and send different
// addresses. The rules here are the ones the curl build shows.
#include "update/http/url_parser.h"

#include <algorithm>
#include <string_view>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/http/host_address.h"
#include "update/http/idn_host.h"
#include "update/http/url_escaping.h"
#include "update/text/ascii.h"

namespace update::url_parser {
namespace {

using text::HexDigitValue;
using text::IsAlnum;
using text::IsHexDigit;
using text::ToLower;

[[noreturn]] void ThrowInvalidUrl() { throw ENetURIException(kInvalidUrl); }

// Valid %XX escapes decoded; a broken one stays as it is. Sets has_control when a decoded byte
// is a control character.
std::string Decode(std::string_view text, bool& has_control) {
  std::string decoded;
  has_control = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) {
      const char byte = static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      if (static_cast<unsigned char>(byte) < 0x20) has_control = true;
      decoded += byte;
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// User name and password read decoded; one that decodes to a control character reads empty.
std::string DecodeCredential(std::string_view text) {
  bool has_control = false;
  std::string decoded = Decode(text, has_control);
  return has_control ? std::string() : decoded;
}

// Everything but RFC 3986's unreserved characters escaped, in lower-case hex.
std::string EncodeCredential(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string encoded;
  for (unsigned char c : text) {
    if (IsAlnum(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

// No control character, DEL or space anywhere in an address.
bool HasJunk(std::string_view url) {
  return std::any_of(url.begin(), url.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
}

// RFC 3986 5.2.4.
std::string RemoveDotSegments(std::string_view path) {
  std::string input(path), output;
  const auto drop_last_segment = [&output] { output.erase(std::min(output.rfind('/'), output.size())); };
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.erase(0, 3);
    } else if (input.starts_with("./") || input.starts_with("/./")) {
      input.erase(0, 2);
    } else if (input == "/.") {
      input.erase(1);
    } else if (input.starts_with("/../")) {
      input.erase(0, 3);
      drop_last_segment();
    } else if (input == "/..") {
      input.erase(1);
      drop_last_segment();
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      const std::size_t next = std::min(input.find('/', 1), input.size());
      output.append(input, 0, next);
      input.erase(0, next);
    }
  }
  return output;
}

// A host that is no bracketed IPv6 address: IPv4 shorthands as a quad; a name decoded, lower
// case, and free of the characters no host name may hold.
std::string NameHost(std::string_view raw) {
  bool has_control = false;
  const std::string host = Decode(raw, has_control);
  // DEL too: an address written back with it would be refused (found by fuzzing).
  static constexpr std::string_view kForbidden = " /:#?!@{}[]\\$'\"^`*<>=;,+&()\x7f";
  if (host.empty() || has_control || host.find_first_of(kForbidden) != std::string::npos) ThrowInvalidUrl();
  // Decoded first: "%31%32%37" is the address 127 (0.0.0.127), where a request to it goes.
  if (auto quad = NormalIpv4(host)) return *quad;
  return AsciiHostName(ToLower(host));
}

// A bracketed IPv6 host, its zone dropped: "[fe80::1%25eth0]" becomes "[fe80::1]".
std::string BracketHost(std::string_view inside) {
  std::string_view address = inside;
  const std::size_t percent = inside.find('%');
  if (percent != std::string_view::npos) {
    address = inside.substr(0, percent);
    std::string_view zone = inside.substr(percent + 1);
    if (zone.starts_with("25") && zone.size() > 2) zone.remove_prefix(2);
    if (zone.empty() || zone.size() > 15) ThrowInvalidUrl();
  }
  const auto normal = NormalIpv6(address);
  if (!normal) ThrowInvalidUrl();
  // The shortest form only where it is shorter: "::ffff:0:0" stays as written.
  return "[" + (normal->size() < address.size() ? *normal : ToLower(address)) + "]";
}

int Port(std::string_view digits, const std::string& scheme) {
  if (digits.empty()) return scheme == "https" ? 443 : 80;
  long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') ThrowInvalidUrl();
    value = value * 10 + (c - '0');
    if (value > 65535) ThrowInvalidUrl();
  }
  // Port 0 cannot be written back into an address, so a request would go to the default port.
  if (value < 1) ThrowInvalidUrl();
  return static_cast<int>(value);
}

// userinfo "@" host [":" port] (RFC 3986 3.2).
void ReadAuthority(std::string_view authority, RequestUrl& parts) {
  const std::size_t at = authority.find('@');
  if (at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const std::size_t colon = userinfo.find(':');
    parts.user = DecodeCredential(userinfo.substr(0, colon));
    if (colon != std::string_view::npos) parts.password = DecodeCredential(userinfo.substr(colon + 1));
    authority.remove_prefix(at + 1);
  }
  std::string_view port;
  if (authority.starts_with("[")) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) ThrowInvalidUrl();
    parts.host = BracketHost(authority.substr(1, close - 1));
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') ThrowInvalidUrl();
    if (!rest.empty()) port = rest.substr(1);
  } else {
    const std::size_t colon = authority.find(':');
    parts.host = NameHost(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  parts.port = Port(port, parts.scheme);
}

}  // namespace

RequestUrl Parse(const std::string& raw) {
  const std::string url = EscapeAddress(raw);
  if (HasJunk(url)) ThrowInvalidUrl();
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos) ThrowInvalidUrl();
  RequestUrl parts;
  parts.scheme = ToLower(std::string_view(url).substr(0, colon));
  if (parts.scheme != "http" && parts.scheme != "https") ThrowInvalidUrl();
  // "//" and a non-empty authority (RFC 3986 3.2): "http:/h" and "http:///h" name no host.
  std::string_view rest = std::string_view(url).substr(colon + 1);
  if (!rest.starts_with("//")) ThrowInvalidUrl();
  rest.remove_prefix(2);
  const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  if (authority_end == 0) ThrowInvalidUrl();
  ReadAuthority(rest.substr(0, authority_end), parts);
  rest.remove_prefix(authority_end);

  rest = rest.substr(0, rest.find('#'));
  const std::size_t question = rest.find('?');
  parts.path = RemoveDotSegments(rest.substr(0, question));
  if (parts.path.empty()) parts.path.push_back('/');  // not = "/": GCC 12 warns falsely (-Wrestrict)
  if (question != std::string_view::npos) parts.query = rest.substr(question + 1);
  return parts;
}

// Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on ":" + text.
std::string Write(const RequestUrl& parts, bool with_credentials) {
  std::string url = parts.scheme;
  url += "://";
  if (with_credentials && parts.HasCredentials()) {
    url += EncodeCredential(parts.user);
    if (!parts.password.empty()) {
      url += ':';
      url += EncodeCredential(parts.password);
    }
    url += '@';
  }
  // A "%" left in a host name (a broken escape) goes out escaped.
  for (char c : parts.host) c == '%' ? url.append("%25") : url.append(1, c);
  // The default port stays out of the text so the Host header carries the bare host name.
  const int default_port = parts.scheme == "https" ? 443 : 80;
  if (parts.port != default_port) {
    url += ':';
    url += std::to_string(parts.port);
  }
  url += parts.path;
  if (!parts.query.empty()) {
    url += '?';
    url += parts.query;
  }
  return url;
}

}  // namespace update::url_parser
