// The Windows build has no libidn2: a Unicode host name goes to WinHTTP as it is.
#include "update/http/idn_host.h"

namespace update {

std::string AsciiHostName(const std::string& host) { return host; }

}  // namespace update
