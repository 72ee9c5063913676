// The cookie store's storing and sending rules, at a fixed clock. The table runs once more under
// an 8-bit C library locale (tests/CMakeLists.txt), where "I" does not lower to "i" in <cctype>.
#include "update/http/cookie_store.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/environment_locale.h"

namespace update {
namespace {

// Set-Cookie values go into a cookie store through Store and come back as a Cookie header through
// HeaderFor, both given a clock value, so no result depends on the real time. One table gives a
// whole row a single scheme; the other gives each cookie its own, to pin what plain http may do to
// Secure cookies. Further tests cover public suffixes and the limits on count and size. A new
// store per test or row keeps cookies from carrying over. The locale is adopted by a
// namespace-scope initializer, so this happens before the tests run.
const bool kLocale = testing_support::AdoptEnvironmentLocale();

// The Expires dates in the table are chosen around this moment: the 1970 one is already past, the
// 2021 one still ahead. Moving the clock beyond 2021 would turn the future_expires row around.
constexpr std::int64_t kNow = 1000000000;  // 2001-09-09

// One row stores its cookies from a single host, path and scheme at one moment, then asks for the
// header of a possibly different host and path. The pointers refer to string literals, so a row
// owns no text.
struct CookieCase {
  const char* name;
  std::vector<const char*> set_cookies;  // received in this order from from_host, from_path
  const char* from_host;
  const char* from_path;
  const char* to_host;
  const char* to_path;
  bool https;  // both the answers and the request
  // Added to the clock for the request only; storing happens at kNow. With Max-Age=10 and 11 here,
  // the cookie has run out by one second.
  std::int64_t seconds_later;
  // The complete header value, order included: the cookie stored last comes first, joined by "; ".
  // An empty string means that no cookie is sent.
  const char* expected;
};

// GoogleTest prints a failing parameter through this operator; without it the struct would appear
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const CookieCase& c) { return out << c.name; }

class CookieRules : public testing::TestWithParam<CookieCase> {};

TEST_P(CookieRules, SendsWhatWasStored) {
  const CookieCase& c = GetParam();
  TCookieStore store;
  // Order matters here: a later cookie replaces an earlier one whose name differs only in case,
  // and it also moves to the front. So a=1, b=2, A=3 reads back as "A=3; b=2".
  for (const char* set_cookie : c.set_cookies)
    store.Store(set_cookie, c.from_host, c.from_path, c.https, kNow);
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
                   ""},
        // A Domain naming a public suffix or a foreign IP address is ignored: the host's own cookie.
        CookieCase{"single_label_domain_host_only",
                   {"a=1; Domain=com", "b=2; Domain=.COM"},
                   "updates.example.com",
                   "/",
                   "other.com",
                   "/",
                   false,
                   0,
                   ""},
        CookieCase{"single_label_domain_kept_for_host",
                   {"a=1; Domain=com"},
                   "updates.example.com",
                   "/",
                   "updates.example.com",
                   "/",
                   false,
                   0,
                   "a=1"},
        CookieCase{
            "empty_domain_host_only", {"a=1; Domain=."}, "h.example", "/", "x.example", "/", false, 0, ""},
        CookieCase{"foreign_ip_domain_host_only",
                   {"a=1; Domain=0.0.1"},
                   "127.0.0.1",
                   "/",
                   "10.0.0.1",
                   "/",
                   false,
                   0,
                   ""},
        CookieCase{
            "own_ip_domain", {"a=1; Domain=127.0.0.1"}, "127.0.0.1", "/", "127.0.0.1", "/", false, 0, "a=1"},
        CookieCase{"ip_matches_only_itself", {"a=1"}, "0.0.1", "/", "10.0.0.1", "/", false, 0, ""}),
    [](const testing::TestParamInfo<CookieCase>& row) { return std::string(row.param.name); });

// The Linux build asks the system's public suffix list: "co.uk" is one, "example.co.uk" is not.
TEST(CookieDomain, PublicSuffixFromTheSystemList) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test body, so on Windows the statements below are compiled but not
  // run.
  GTEST_SKIP() << "the Windows build knows single-label public suffixes only";
#endif
  TCookieStore store;
  // The Domain is a public suffix, so it is ignored and the cookie stays with
  // updates.example.co.uk instead of being lost.
  store.Store("a=1; Domain=co.uk", "updates.example.co.uk", "/", false, kNow);
  // This Domain lies one label below the suffix, so it is accepted and the cookie reaches sibling
  // hosts as well.
  store.Store("b=2; Domain=example.co.uk", "updates.example.co.uk", "/", false, kNow);
  // Had Domain=co.uk been accepted, a=1 would show up here.
  EXPECT_EQ(store.HeaderFor("other.co.uk", "/", false, kNow), "");
  // Only b=2 covers this sibling; a=1 belongs to the host that set it.
  EXPECT_EQ(store.HeaderFor("www.example.co.uk", "/", false, kNow), "b=2");
  // The setting host gets both, the later one first, which proves that a=1 was stored.
  EXPECT_EQ(store.HeaderFor("updates.example.co.uk", "/", false, kNow), "b=2; a=1");
}

// Here the scheme belongs to each cookie, not to the row, so one row can set a cookie over https
// and then try to change it over http.
struct SecureCase {
  const char* name;
  std::vector<std::pair<const char*, bool>> set_cookies;  // (Set-Cookie, over https) in order
  const char* expected;                                   // sent over https to h.example/
};

std::ostream& operator<<(std::ostream& out, const SecureCase& c) { return out << c.name; }

class SecureCookies : public testing::TestWithParam<SecureCase> {};

// Only an https answer sets a Secure cookie or replaces one of the same name (a plain-http answer
// is anyone's on the path).
TEST_P(SecureCookies, LeftAloneByPlainHttp) {
  const SecureCase& c = GetParam();
  TCookieStore store;
  // Host, path and time are the same for each cookie of a row, so only the scheme and the cookie's
  // own text can decide the outcome.
  for (const auto& [set_cookie, https] : c.set_cookies)
    store.Store(set_cookie, "www.h.example", "/k/", https, kNow);
  // The header is requested over https because a Secure cookie would be withheld over http, and an
  // empty result could then not tell a refused cookie from a withheld one.
  EXPECT_EQ(store.HeaderFor("www.h.example", "/k/", true, kNow), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecureCookies,
    testing::Values(SecureCase{"set_over_http_ignored", {{"s=1; Secure", false}}, ""},
                    SecureCase{"set_over_https", {{"s=1; Secure", true}}, "s=1"},
                    SecureCase{"not_replaced_over_http", {{"s=1; Secure", true}, {"s=2", false}}, "s=1"},
                    SecureCase{
                        "not_removed_over_http", {{"s=1; Secure", true}, {"S=x; Max-Age=0", false}}, "s=1"},
                    SecureCase{"not_shadowed_from_a_parent_domain",
                               {{"s=1; Secure", true}, {"s=2; Domain=h.example", false}},
                               "s=1"},
                    SecureCase{"other_names_over_http", {{"s=1; Secure", true}, {"p=2", false}}, "p=2; s=1"},
                    SecureCase{"replaced_over_https", {{"s=1; Secure", true}, {"s=2", true}}, "s=2"}),
    [](const testing::TestParamInfo<SecureCase>& row) { return std::string(row.param.name); });

// prefix, the number, then rest; appended piece by piece (GCC 12 warns falsely, -Wrestrict, on
// "c" + std::to_string(i)).
std::string Numbered(const char* prefix, int number, const char* rest) {
  // Numbered("c", 7999, "=") gives "c7999=", and Numbered("h", 7999, ".example") gives
  // "h7999.example".
  std::string text(prefix);
  text += std::to_string(number);
  text += rest;
  return text;
}

// An answer with thousands of cookies: each domain keeps its newest kPerDomain, the store its
// newest kTotal, so the header a request carries stays bounded.
TEST(CookieBounds, OldestDroppedFirst) {
  TCookieStore store;
  // Each name is new, so nothing is replaced and only the limit per domain can hold the count
  // down.
  for (int i = 0; i < 8000; ++i)
    store.Store(Numbered("c", i, "=") + std::string(100, 'v'), "h.example", "/", false, kNow);
  EXPECT_EQ(store.Size(), TCookieStore::kPerDomain);
  const std::string header = store.HeaderFor("h.example", "/", false, kNow);
  // A search with rfind from position 0 can match only at the very start, so this checks that the
  // newest cookie leads the header.
  EXPECT_EQ(header.rfind("c7999=", 0), 0u);
  // The oldest survivor is c7950 and c7949 is gone, so the 50 cookies c7950 to c7999 remain.
  EXPECT_NE(header.find("c7950="), std::string::npos);
  EXPECT_EQ(header.find("c7949="), std::string::npos);
  // Each cookie takes 6 characters for "c7999=", 100 for the value and 2 for the separator, 108 in
  // all, which stays under the 110 allowed here.
  EXPECT_LT(header.size(), TCookieStore::kPerDomain * 110);

  // Now the number is in both the host and the value. Each domain holds a single cookie, so the
  // limit per domain never applies and only the total can drop anything.
  for (int i = 0; i < 8000; ++i)
    store.Store(Numbered("c=", i, ""), Numbered("h", i, ".example"), "/", false, kNow);
  EXPECT_EQ(store.Size(), TCookieStore::kTotal);
  EXPECT_EQ(store.HeaderFor("h7999.example", "/", false, kNow), "c=7999");
  // Hosts h5000 to h7999 keep their cookies and h4999 has lost its own, which makes 3000 survivors
  // out of 8000.
  EXPECT_EQ(store.HeaderFor("h5000.example", "/", false, kNow), "c=5000");
  EXPECT_EQ(store.HeaderFor("h4999.example", "/", false, kNow), "");
  // The cookies left from the first loop are older than the whole second batch, so they were the
  // first to go.
  EXPECT_EQ(store.HeaderFor("h.example", "/", false, kNow), "");
}

TEST(CookieBounds, OversizedCookieIgnored) {
  TCookieStore store;
  // The value alone is already kLargest characters long, so the name takes the cookie over the
  // limit.
  store.Store("big=" + std::string(TCookieStore::kLargest, 'v'), "h.example", "/", false, kNow);
  // Name and value together are exactly kLargest: 4 for "fits" plus kLargest - 4. The cookie is
  // kept although the equals sign makes the text one character longer, so that sign is not
  // counted.
  store.Store("fits=" + std::string(TCookieStore::kLargest - 4, 'v'), "h.example", "/", false, kNow);
  // One cookie shows that the oversized one was dropped whole, not shortened and stored.
  EXPECT_EQ(store.Size(), 1u);
  EXPECT_EQ(store.Newest()->name, "fits");
}

}  // namespace
}  // namespace update
