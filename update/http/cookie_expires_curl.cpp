// See cookie_expires.h. curl_getdate reads the formats RFC 6265 5.1.1 allows.
#include "update/http/cookie_expires.h"

#include <curl/curl.h>

#include <ctime>
#include <string>

namespace update {

std::optional<std::int64_t> ExpiresTime(std::string_view value) {
  const std::time_t when = curl_getdate(std::string(value).c_str(), nullptr);
  if (when == -1) return std::nullopt;
  return when;
}

}  // namespace update
