// Whether a cookie's Domain attribute names a public suffix ("com", "co.uk"), under which hosts
// of unrelated owners live: a cookie for one would go to all of them.
#pragma once

#include <string_view>

namespace update {

// domain: lower case, without a leading dot. Every single-label name counts, in every build; the
// Linux build also asks the system's public suffix list (libpsl).
bool IsPublicSuffix(std::string_view domain);

}  // namespace update
