// The address rules of url_rules.h for the Windows build, over our own parser (url_parser.h):
// there is no curl in that build.
#include "update/http/url_parser.h"
#include "update/http/url_rules.h"

namespace update {

std::string RequestUrl::WithoutCredentials() const { return url_parser::Write(*this, false); }
std::string RequestUrl::Full() const { return url_parser::Write(*this, true); }

RequestUrl ParseRequestUrl(const std::string& url) { return url_parser::Parse(url); }

}  // namespace update
