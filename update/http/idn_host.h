// Internationalised host names (RFC 5891): a host written in Unicode goes out in its ASCII form
// ("bücher.example" as "xn--bcher-kva.example"), converted by the program itself from the UTF-8 of
// the address, so the result does not depend on the user's locale.
#pragma once

#include <string>

namespace update {

// host, decoded and lower case: returned as it is when all ASCII, else its ASCII form (IDNA2008
// with the TR46 mapping, as libcurl does). Throws ENetURIException kInvalidUrl when the name has
// none (bytes that are not UTF-8, characters no host name may hold). The Windows build hands
// Unicode names to WinHTTP as they are.
std::string AsciiHostName(const std::string& host);

}  // namespace update
