// Numeric host addresses in URLs: the IPv4 shorthands ("0x7f.1", "2130706433") written as a dotted
// quad, and bracketed IPv6 addresses checked and written in their shortest form (RFC 5952).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace update {

// The dotted quad of an IPv4 address in one to four parts, each decimal, octal (leading 0) or
// hex (leading 0x); the last part fills the remaining bytes. nullopt when host is a name.
std::optional<std::string> NormalIpv4(std::string_view host);

// text is what stands between the brackets, without a zone: "::1", "::ffff:1.2.3.4". nullopt
// when it is not an IPv6 address (RFC 4291 2.2).
std::optional<std::string> NormalIpv6(std::string_view text);

}  // namespace update
