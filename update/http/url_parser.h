// Our own reader and writer of absolute http and https addresses: the Windows build's address rules
// (it has no curl), written to accept, split and write back addresses as the curl build does.
#pragma once

#include <string>

#include "update/http/url_rules.h"

namespace update::url_parser {

// Splits url as ParseRequestUrl does; throws ENetURIException kInvalidUrl on the same inputs.
RequestUrl Parse(const std::string& url);

// The address of parts, with or without its user information, as RequestUrl::Full and
// RequestUrl::WithoutCredentials write it.
std::string Write(const RequestUrl& parts, bool with_credentials);

}  // namespace update::url_parser
