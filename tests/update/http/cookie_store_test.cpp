// The cookie store's storing and sending rules, at a fixed clock. The table runs once more under
// an 8-bit C library locale (tests/CMakeLists.txt), where "I" does not lower to "i" in <cctype>.
#include "update/http/cookie_store.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "tests/support/environment_locale.h"

namespace update {
namespace {

const bool kLocale = testing_support::AdoptEnvironmentLocale();

constexpr std::int64_t kNow = 1000000000;  // 2001-09-09

struct CookieCase {
  const char* name;
  std::vector<const char*> set_cookies;  // received in this order from from_host, from_path
  const char* from_host;
  const char* from_path;
  const char* to_host;
  const char* to_path;
  bool https;
  std::int64_t seconds_later;
  const char* expected;
};

std::ostream& operator<<(std::ostream& out, const CookieCase& c) { return out << c.name; }

class CookieRules : public testing::TestWithParam<CookieCase> {};

TEST_P(CookieRules, SendsWhatWasStored) {
  const CookieCase& c = GetParam();
  TCookieStore store;
  for (const char* set_cookie : c.set_cookies) store.Store(set_cookie, c.from_host, c.from_path, kNow);
  EXPECT_EQ(store.HeaderFor(c.to_host, c.to_path, c.https, kNow + c.seconds_later), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CookieRules,
    testing::Values(
        CookieCase{"plain", {"a=1"}, "h.example", "/k.zip", "h.example", "/k.zip", false, 0, "a=1"},
        CookieCase{"value_as_received",
                   {"t = ab==; HttpOnly"},
                   "h.example",
                   "/",
                   "h.example",
                   "/",
                   false,
                   0,
                   "t=ab=="},
        CookieCase{"no_name_ignored", {"=1", "novalue"}, "h.example", "/", "h.example", "/", false, 0, ""},
        CookieCase{
            "host_default_covers_subhosts", {"a=1"}, "h.example", "/", "www.h.example", "/", false, 0, "a=1"},
        CookieCase{
            "host_default_not_siblings", {"a=1"}, "www.h.example", "/", "x.h.example", "/", false, 0, ""},
        CookieCase{"domain_without_dot",
                   {"a=1; Domain=H.example"},
                   "www.h.example",
                   "/",
                   "x.h.example",
                   "/",
                   false,
                   0,
                   "a=1"},
        CookieCase{"domain_not_covering_answer",
                   {"a=1; Domain=other.example"},
                   "h.example",
                   "/",
                   "other.example",
                   "/",
                   false,
                   0,
                   ""},
        CookieCase{"other_host", {"a=1"}, "127.0.0.1", "/", "localhost", "/", false, 0, ""},
        CookieCase{"path_gets_slash",
                   {"a=1; Path=/dir"},
                   "h.example",
                   "/dir/k.zip",
                   "h.example",
                   "/dir/x",
                   false,
                   0,
                   "a=1"},
        CookieCase{"path_outside",
                   {"a=1; Path=/dir"},
                   "h.example",
                   "/dir/k.zip",
                   "h.example",
                   "/other",
                   false,
                   0,
                   ""},
        CookieCase{"path_not_covering_answer",
                   {"a=1; path=/dir/"},
                   "h.example",
                   "/else",
                   "h.example",
                   "/dir/",
                   false,
                   0,
                   ""},
        CookieCase{
            "secure_over_http", {"s=1; Secure", "p=2"}, "h.example", "/", "h.example", "/", false, 0, "p=2"},
        CookieCase{"secure_over_https",
                   {"s=1; Secure", "p=2"},
                   "h.example",
                   "/",
                   "h.example",
                   "/",
                   true,
                   0,
                   "p=2; s=1"},
        CookieCase{"replaced_newest_first",
                   {"a=1", "b=2", "A=3"},
                   "h.example",
                   "/",
                   "h.example",
                   "/",
                   false,
                   0,
                   "A=3; b=2"},
        CookieCase{
            "replaced_name_with_i", {"ID=1", "id=2"}, "h.example", "/", "h.example", "/", false, 0, "id=2"},
        CookieCase{"domain_and_host_with_i",
                   {"a=1; Domain=WIKI.Example"},
                   "WWW.WIKI.EXAMPLE",
                   "/",
                   "wiki.example",
                   "/",
                   false,
                   0,
                   "a=1"},
        CookieCase{"max_age_zero_removes_twin",
                   {"a=1", "b=2", "A=x; Max-Age=0"},
                   "h.example",
                   "/",
                   "h.example",
                   "/",
                   false,
                   0,
                   "b=2"},
        CookieCase{"past_expires_removes_twin",
                   {"a=1", "a=x; Expires=Thu, 01 Jan 1970 00:00:01 GMT"},
                   "h.example",
                   "/",
                   "h.example",
                   "/",
                   false,
                   0,
                   ""},
        CookieCase{"future_expires",
                   {"a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT"},
                   "h.example",
                   "/",
                   "h.example",
                   "/",
                   false,
                   0,
                   "a=1"},
        CookieCase{"max_age_wins",
                   {"a=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT; Max-Age=100"},
                   "h.example",
                   "/",
                   "h.example",
                   "/",
                   false,
                   0,
                   "a=1"},
        CookieCase{"expired_before_request",
                   {"a=1; Max-Age=10", "b=2"},
                   "h.example",
                   "/",
                   "h.example",
                   "/",
                   false,
                   11,
                   "b=2"},
        CookieCase{"bad_max_age_ignored",
                   {"a=1; Max-Age=1x; Expires=Thu, 01 Jan 1970 00:00:01 GMT"},
                   "h.example",
                   "/",
                   "h.example",
                   "/",
                   false,
                   0,
                   ""}),
    [](const testing::TestParamInfo<CookieCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace update
