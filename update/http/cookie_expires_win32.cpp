// See cookie_expires.h. The Windows build has no curl: our own RFC 6265 reader.
#include "update/http/cookie_date.h"
#include "update/http/cookie_expires.h"

namespace update {

std::optional<std::int64_t> ExpiresTime(std::string_view value) { return ParseCookieDate(value); }

}  // namespace update
