// The time of a Set-Cookie Expires attribute, by the build's date reader: curl_getdate where
// curl is (cookie_expires.cpp), our RFC 6265 reader in the Windows build (cookie_expires_win32.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace update {

// nullopt when value names no time: the attribute is then ignored.
std::optional<std::int64_t> ExpiresTime(std::string_view value);

}  // namespace update
