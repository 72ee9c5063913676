// Expires dates: the build's reader (curl_getdate, or our RFC 6265 reader on Windows) on the
// forms servers send, and the RFC 6265 reader's own rules.
#include "update/http/cookie_date.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "update/http/cookie_expires.h"

namespace update {
namespace {

constexpr std::int64_t kJune9 = 1623233894;  // 2021-06-09 10:18:14 UTC

struct DateCase {
  const char* text;
  std::optional<std::int64_t> expected;
};

// Both builds read these alike: this table passes over curl and over our reader.
TEST(ExpiresTime, ReadsTheFormsServersSend) {
  const DateCase cases[] = {
      {"Wed, 09 Jun 2021 10:18:14 GMT", kJune9},
      {"Wednesday, 09-Jun-21 10:18:14 GMT", kJune9},
      {"Wed Jun  9 10:18:14 2021", kJune9},
      {"Wed, 09-Jun-2021 10:18:14 GMT", kJune9},
      {"Wed,09-Jun-2021 10:18:14 GMT", kJune9},
      {"wed, 09 jun 2021 10:18:14 utc", kJune9},
      {"Wed, 09 Jun 2021 10:18:14 +0000", kJune9},
      {"Wed, 09 Jun 2021 10:18:14", kJune9},
      {"2021 Jun 09 10:18:14", kJune9},
      {"Wed, 9 Jun 2021 1:2:3 GMT", 1623200523},
      {"Thu, 01 Jan 1970 00:00:01 GMT", 1},
      {"Wed, 09 Jun 1969 10:18:14 GMT", -17761306},
      {"Wed, 09 Jun 69 10:18:14 GMT", 3137998694},
      {"Wed, 09 Jun 99 10:18:14 GMT", 928923494},
      {"Sat, 29 Feb 2020 00:00:00 GMT", 1582934400},
      // Past 2038 and 2106: no 32-bit time on either build.
      {"Wed, 09 Jun 2106 10:18:14 GMT", 4305521894},
      {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},
      {"Wed, 09 Jun 2021 24:00:00 GMT", std::nullopt},
      {"Wed, 09 Jun 2021 23:60:00 GMT", std::nullopt},
      {"Wed, 00 Jun 2021 10:18:14 GMT", std::nullopt},
      {"Wed, 32 Jun 2021 10:18:14 GMT", std::nullopt},
      {"1623233894", std::nullopt},
      {"", std::nullopt},
      {"tomorrow", std::nullopt},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ExpiresTime(c.text), c.expected);
  }
}

// RFC 6265 5.1.1 token by token: every time is UTC, each part is the first token of its shape.
TEST(ParseCookieDate, FollowsRfc6265) {
  const DateCase cases[] = {
      {"Wed, 09 Jun 2021 10:18:14 GMT", kJune9},
      {"Wed, 09 Jun 2021 10:18:14 +0100", kJune9},
      {"Wed, 09 Jun 2021 10:18:14 PST", kJune9},
      {"Wed, 09 JUNE 2021 10:18:14 GMT", kJune9},
      {"Wed, 09 Jun 2021 10:18:14.5 GMT", kJune9},
      {"  Wed, 09 Jun 2021 10:18:14 GMT; x", kJune9},
      {"Wed, 09 Jun 70 10:18:14 GMT", 13774694},
      {"Wed, 09 Jun 0 10:18:14 GMT", std::nullopt},
      {"Wed, 09 Jun 00 10:18:14 GMT", 960545894},
      {"Tue, 31 Dec 1969 23:59:59 GMT", -1},
      {"Wed, 09 Jun 1601 10:18:14 GMT", -11630698906},
      {"Wed, 09 Jun 1600 10:18:14 GMT", std::nullopt},
      {"Wed, 09 Jun 2021", std::nullopt},
      {"Wed, 09 Jun 2021 10:18 GMT", std::nullopt},
      {"Wed, 09 Jun 12021 10:18:14 GMT", std::nullopt},
      {"Wed, 009 Jun 2021 10:18:14 GMT", std::nullopt},
      {"Wed, 31 Jun 2021 10:18:14 GMT", std::nullopt},
      {"Fri, 29 Feb 2019 00:00:00 GMT", std::nullopt},
      {"Mon, 29 Feb 2100 00:00:00 GMT", std::nullopt},
      {"Tue, 29 Feb 2000 00:00:00 GMT", 951782400},
      {"Wed, 09 Jun 2021 23:59:60 GMT", std::nullopt},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseCookieDate(c.text), c.expected);
  }
}

}  // namespace
}  // namespace update
