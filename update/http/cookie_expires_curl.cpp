// See cookie_expires.h. curl_getdate reads the formats RFC 6265 5.1.1 allows.
#include <ctime>
#include <string>

#include "update/http/cookie_expires.h"
#include "update/http/curl_library_curl.h"

namespace update {

std::optional<std::int64_t> ExpiresTime(std::string_view value) {
  const std::time_t when = Curl().getdate(std::string(value).c_str(), nullptr);
  if (when == -1) return std::nullopt;
  return when;
}

}  // namespace update
