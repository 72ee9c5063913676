// The one escaping rule for every address the client sends, the start address and each redirect's
// Location alike, in both builds: what no address may carry raw is escaped in upper-case hex
// (RFC 3986 2.1), and escapes already there stay exactly as written (a server may check a
// signature over the exact address).
#pragma once

#include <string>
#include <string_view>

namespace update {

// Spaces, bytes at or above 0x80 and "<>\^`{|} become %XX in the path, query and fragment of
// url; the scheme and the authority (host names, user information) are left as they are, for the
// address rules to take or refuse. Applied to a reference without an authority (a relative
// Location), every such character is escaped. Escaping twice changes nothing.
std::string EscapeAddress(std::string_view url);

}  // namespace update
