// See auth_challenges.h.
#include "update/http/auth_challenges.h"

#include <algorithm>
#include <string_view>

#include "update/text/ascii.h"

namespace update {
namespace {

// The elements of a comma-separated field value; commas inside a quoted string (with its
// backslash escapes) do not separate.
std::vector<std::string_view> ListElements(std::string_view value) {
  std::vector<std::string_view> elements;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (quoted && value[i] == '\\') {
      ++i;
    } else if (value[i] == '"') {
      quoted = !quoted;
    } else if (value[i] == ',' && !quoted) {
      elements.push_back(text::Trim(value.substr(start, i - start)));
      start = i + 1;
    }
  }
  elements.push_back(text::Trim(value.substr(start)));
  return elements;
}

// A challenge begins with its scheme's name; an element whose first token is followed by "="
// is an auth-param of the challenge before it ("realm=...", "nonce = ...").
std::string_view SchemeName(std::string_view element) {
  const std::size_t token_end = std::min(element.find_first_of(" \t="), element.size());
  const std::string_view after = text::Trim(element.substr(token_end));
  if (token_end == 0 || after.starts_with('=')) return {};
  return element.substr(0, token_end);
}

AuthScheme SchemeNamed(std::string_view name) {
  if (text::EqualsIgnoringCase(name, "Basic")) return AuthScheme::kBasic;
  if (text::EqualsIgnoringCase(name, "Digest")) return AuthScheme::kDigest;
  if (text::EqualsIgnoringCase(name, "NTLM")) return AuthScheme::kNtlm;
  if (text::EqualsIgnoringCase(name, "Negotiate")) return AuthScheme::kNegotiate;
  return AuthScheme::kNone;
}

}  // namespace

std::vector<AuthScheme> OfferedSchemes(const AnswerHead& head) {
  std::vector<AuthScheme> offered;
  for (const auto& [name, value] : head.headers) {
    if (!text::EqualsIgnoringCase(name, "WWW-Authenticate")) continue;
    for (const std::string_view element : ListElements(value)) {
      const AuthScheme scheme = SchemeNamed(SchemeName(element));
      if (scheme != AuthScheme::kNone) offered.push_back(scheme);
    }
  }
  return offered;
}

AuthScheme StrongestScheme(const std::vector<AuthScheme>& offered,
                           const std::function<bool(AuthScheme)>& can_perform) {
  AuthScheme best = AuthScheme::kNone;
  for (const AuthScheme scheme : offered)
    if (scheme > best && can_perform(scheme)) best = scheme;
  return best;
}

}  // namespace update
