// Address splitting and Location resolution. The tables run once more under an 8-bit C library
// locale (tests/CMakeLists.txt).
#include "update/http/url_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/environment_locale.h"
#include "update/exceptions.h"
#include "update/http/url_escaping.h"

namespace update {
namespace {

const bool kLocale = testing_support::AdoptEnvironmentLocale();

struct SplitCase {
  const char* url;
  const char* scheme;
  const char* host;
  int port;
  const char* path;
  const char* query;
  const char* user;
  const char* password;
  const char* sent;  // the address a request goes to
  const char* full;  // with the user information, as a relative Location keeps it
};

TEST(ParseRequestUrl, SplitsAbsoluteHttpAddresses) {
  const SplitCase cases[] = {
      {"http://Host.Example/a/b?q=1#frag", "http", "host.example", 80, "/a/b", "q=1", "", "",
       "http://host.example/a/b?q=1", "http://host.example/a/b?q=1"},
      {"HTTPS://h.example:8443", "https", "h.example", 8443, "/", "", "", "", "https://h.example:8443/",
       "https://h.example:8443/"},
      {"https://h.example", "https", "h.example", 443, "/", "", "", "", "https://h.example/",
       "https://h.example/"},
      {"https://u:p%40ss@h.example:443/k.zip", "https", "h.example", 443, "/k.zip", "", "u", "p@ss",
       "https://h.example/k.zip", "https://u:p%40ss@h.example/k.zip"},
      {"http://u%20v:p:q@h.example:00080/", "http", "h.example", 80, "/", "", "u v", "p:q",
       "http://h.example/", "http://u%20v:p%3aq@h.example/"},
      {"http://:p@h.example/", "http", "h.example", 80, "/", "", "", "p", "http://h.example/",
       "http://:p@h.example/"},
      {"http://h.example:80/a/./b/../c?x/../y#f/../g", "http", "h.example", 80, "/a/c", "x/../y", "", "",
       "http://h.example/a/c?x/../y", "http://h.example/a/c?x/../y"},
      {"http://h.example/a/b/..?", "http", "h.example", 80, "/a/", "", "", "", "http://h.example/a/",
       "http://h.example/a/"},
      // Escapes stay as received, in the parts and in the address sent.
      {"http://h.example/%7E%2e%2E/x?%4A%3a", "http", "h.example", 80, "/%7E%2e%2E/x", "%4A%3a", "", "",
       "http://h.example/%7E%2e%2E/x?%4A%3a", "http://h.example/%7E%2e%2E/x?%4A%3a"},
      {"HTTP://WIKI.EXAMPLE:8080/I", "http", "wiki.example", 8080, "/I", "", "", "",
       "http://wiki.example:8080/I", "http://wiki.example:8080/I"},
      // What no address may carry raw is escaped, in upper case.
      {"http://h.example/{}|\\^\xc3\xa4", "http", "h.example", 80, "/%7B%7D%7C%5C%5E%C3%A4", "", "", "",
       "http://h.example/%7B%7D%7C%5C%5E%C3%A4", "http://h.example/%7B%7D%7C%5C%5E%C3%A4"},
      // Host names: escapes decoded, IPv4 shorthands written as a dotted quad.
      {"http://%41.Example/", "http", "a.example", 80, "/", "", "", "", "http://a.example/",
       "http://a.example/"},
      {"http://0x7F.1:8080/", "http", "127.0.0.1", 8080, "/", "", "", "", "http://127.0.0.1:8080/",
       "http://127.0.0.1:8080/"},
      {"http://2130706433/", "http", "127.0.0.1", 80, "/", "", "", "", "http://127.0.0.1/",
       "http://127.0.0.1/"},
      // Found by fuzzing: escapes decoded before the shorthand is read, as the request goes there.
      {"http://%31%32%37/", "http", "0.0.0.127", 80, "/", "", "", "", "http://0.0.0.127/",
       "http://0.0.0.127/"},
      {"http://0x%41/", "http", "0.0.0.10", 80, "/", "", "", "", "http://0.0.0.10/", "http://0.0.0.10/"},
      {"http://1.2.3.0400/", "http", "1.2.3.0400", 80, "/", "", "", "", "http://1.2.3.0400/",
       "http://1.2.3.0400/"},
      {"http://h%zz.example/", "http", "h%zz.example", 80, "/", "", "", "", "http://h%25zz.example/",
       "http://h%25zz.example/"},
      // IPv6: the shortest form where it is shorter, the zone dropped.
      {"http://[0:0:0:0:0:0:0:1]:8080/x", "http", "[::1]", 8080, "/x", "", "", "", "http://[::1]:8080/x",
       "http://[::1]:8080/x"},
      {"http://[FE80::1%25eth0]/", "http", "[fe80::1]", 80, "/", "", "", "", "http://[fe80::1]/",
       "http://[fe80::1]/"},
      {"http://[::FFFF:0:0]/", "http", "[::ffff:0:0]", 80, "/", "", "", "", "http://[::ffff:0:0]/",
       "http://[::ffff:0:0]/"},
      {"http://[1:0:0:2:0:0:0:3]/", "http", "[1:0:0:2::3]", 80, "/", "", "", "", "http://[1:0:0:2::3]/",
       "http://[1:0:0:2::3]/"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.url);
    const RequestUrl url = ParseRequestUrl(c.url);
    EXPECT_EQ(url.scheme, c.scheme);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.path, c.path);
    EXPECT_EQ(url.query, c.query);
    EXPECT_EQ(url.user, c.user);
    EXPECT_EQ(url.password, c.password);
    EXPECT_EQ(url.WithoutCredentials(), c.sent);
    EXPECT_EQ(url.Full(), c.full);
  }
}

TEST(ParseRequestUrl, RejectsAnythingButAbsoluteHttp) {
  for (const char* url :
       {"kelvor.zip", "", "/kelvor.zip", "ftp://h.example/kelvor.zip", "file:///etc/passwd", "http://",
        "http:///kelvor.zip", "http:/h.example/k", "http://a b/", "mailto:a@h.example",
        // Found by fuzzing: port 0 was accepted and the request went to port 80.
        "http://h.example:0/kelvor.zip", "http://h.example:000/",
        // Control characters anywhere, fragment included; spaces outside the path, query and
        // fragment (there they are escaped, see EscapeAddress below).
        "http://h.example/\tx", "http://h.example/x#a\tb", " http://h.example/", "http ://h.example/",
        "http:h.example/", "http:////h.example/",
        // Host names with characters no host may hold, escaped ones included.
        "http://h!.example/", "http://h+.example/", "http://h%2f.example/", "http://h%20.example/",
        "http://h%01.example/",
        // Found by fuzzing: a host escaping DEL was accepted, and its request address refused.
        "http://h%7fx/", "http://a@b@h.example/", "http://u:p@/", "http://u:p@:80/", "http://h.example\\x",
        // Ports and IPv6 addresses out of shape.
        "http://h.example:65536/", "http://h.example:8a/", "http://h.example:-1/", "http://h.example:80:80/",
        "http://[::1/x", "http://[::1x]/", "http://[1:2:3:4:5:6:7:8:9]/", "http://[1:2:3:4:5:6:7::8]/",
        "http://[::1]x/", "http://[]/", "http://[::1%]/", "http://[::1%25abcdefghijklmnop]/",
        "http://[::1.2.3.04]/"}) {
    SCOPED_TRACE(url);
    try {
      ParseRequestUrl(url);
      ADD_FAILURE() << "accepted";
    } catch (const ENetURIException& e) {
      EXPECT_EQ(e.Message(), "Invalid URL");
    }
  }
  // Found by fuzzing: curl read an address only up to a NUL byte.
  EXPECT_THROW(ParseRequestUrl(std::string("http://h.example/k.zip\0/x", 25)), ENetURIException);
}

using Resolution = std::pair<const char*, const char*>;  // Location, address then requested

void ExpectResolutions(const char* base_address, const std::vector<Resolution>& cases) {
  const RequestUrl base = ParseRequestUrl(base_address);
  for (const auto& [location, expected] : cases) {
    SCOPED_TRACE(location);
    if (expected == nullptr) {
      EXPECT_THROW(ResolveLocation(base, location), ENetURIException);
    } else {
      EXPECT_EQ(ResolveLocation(base, location).WithoutCredentials(), expected);
    }
  }
}

TEST(ResolveLocation, FollowsRfc3986References) {
  ExpectResolutions("http://u:p@h.example:81/a/b/c?q#f",
                    {
                        {"/x?y", "http://h.example:81/x?y"},
                        {"d", "http://h.example:81/a/b/d"},
                        {"../d", "http://h.example:81/a/d"},
                        {"?n", "http://h.example:81/a/b/c?n"},
                        {"//other.example/p", "http://other.example/p"},
                        {"https://o.example:444/z", "https://o.example:444/z"},
                        {"HTTP://O.example/z", "http://o.example/z"},
                        {"ftp://h.example/x", nullptr},
                        {"//h.example:0/x", nullptr},
                        // Absolute and network-path references obey the rules of a request address.
                        {"http:/g", nullptr},
                        {"http:///g", nullptr},
                        {"///g", nullptr},
                        {"https://h.example/a b", "https://h.example/a%20b"},
                        {"/x\ty", nullptr},
                        // Servers send spaces and raw UTF-8 in references: escaped, absolute or
                        // not; escapes already there stay as written.
                        {"/a b?c d", "http://h.example:81/a%20b?c%20d"},
                        {"\xc3\xa4", "http://h.example:81/a/b/%C3%A4"},
                        {"HTTP://O.EXAMPLE/\xc3\xa4 %3a", "http://o.example/%C3%A4%20%3a"},
                        {"/%7e%7E", "http://h.example:81/%7e%7E"},
                        {".//x", "http://h.example:81/a/b//x"},
                        {"..//x", "http://h.example:81/a//x"},
                    });
  const RequestUrl base = ParseRequestUrl("http://u:p@h.example:81/a/b/c?q#f");
  // A relative reference keeps the base's user information (RFC 3986 5.2.2); another authority
  // brings its own.
  EXPECT_EQ(ResolveLocation(base, "/x").user, "u");
  EXPECT_EQ(ResolveLocation(base, "d").Full(), "http://u:p@h.example:81/a/b/d");
  EXPECT_EQ(ResolveLocation(base, "//v@h.example:81/x").Full(), "http://v@h.example:81/x");
}

// RFC 3986 5.4, with the fragment never part of the address a request goes to.
TEST(ResolveLocation, MatchesTheRfc3986Examples) {
  ExpectResolutions("http://a/b/c/d;p?q", {
                                              {"g:h", nullptr},
                                              {"g", "http://a/b/c/g"},
                                              {"./g", "http://a/b/c/g"},
                                              {"g/", "http://a/b/c/g/"},
                                              {"/g", "http://a/g"},
                                              {"//g", "http://g/"},
                                              {"?y", "http://a/b/c/d;p?y"},
                                              {"g?y", "http://a/b/c/g?y"},
                                              {"#s", "http://a/b/c/d;p?q"},
                                              {"g#s", "http://a/b/c/g"},
                                              {"g?y#s", "http://a/b/c/g?y"},
                                              {";x", "http://a/b/c/;x"},
                                              {"g;x", "http://a/b/c/g;x"},
                                              {"g;x?y#s", "http://a/b/c/g;x?y"},
                                              {"", "http://a/b/c/d;p?q"},
                                              {".", "http://a/b/c/"},
                                              {"./", "http://a/b/c/"},
                                              {"..", "http://a/b/"},
                                              {"../", "http://a/b/"},
                                              {"../g", "http://a/b/g"},
                                              {"../..", "http://a/"},
                                              {"../../", "http://a/"},
                                              {"../../g", "http://a/g"},
                                              {"../../../g", "http://a/g"},
                                              {"../../../../g", "http://a/g"},
                                              {"/./g", "http://a/g"},
                                              {"/../g", "http://a/g"},
                                              {"g.", "http://a/b/c/g."},
                                              {".g", "http://a/b/c/.g"},
                                              {"g..", "http://a/b/c/g.."},
                                              {"..g", "http://a/b/c/..g"},
                                              {"./../g", "http://a/b/g"},
                                              {"./g/.", "http://a/b/c/g/"},
                                              {"g/./h", "http://a/b/c/g/h"},
                                              {"g/../h", "http://a/b/c/h"},
                                              {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
                                              {"g;x=1/../y", "http://a/b/c/y"},
                                              {"g?y/./x", "http://a/b/c/g?y/./x"},
                                              {"g?y/../x", "http://a/b/c/g?y/../x"},
                                              {"g#s/./x", "http://a/b/c/g"},
                                              {"g#s/../x", "http://a/b/c/g"},
                                              // Strict reading (5.4.2): "http:g" names no host.
                                              {"http:g", nullptr},
                                          });
}

// The program converts a Unicode host itself, from the address's UTF-8, so the C locale and an
// 8-bit one (the tables run under both) read it as a UTF-8 locale does.
TEST(ParseRequestUrl, UnicodeHostGoesOutInItsAsciiFormUnderEveryLocale) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows build hands Unicode host names to WinHTTP as they are";
#endif
  EXPECT_EQ(ParseRequestUrl("http://B\xC3\xBC"
                            "cher.example/k\xC3\xA4.zip")
                .WithoutCredentials(),
            "http://xn--bcher-kva.example/k%C3%A4.zip");
  EXPECT_EQ(ResolveLocation(ParseRequestUrl("http://h.example/"), "https://b%C3%BCcher.example:8443/").host,
            "xn--bcher-kva.example");
  // Bytes that are not UTF-8 name no host.
  EXPECT_THROW(ParseRequestUrl("http://\xFF.example/"), ENetURIException);
}

struct EscapeCase {
  const char* address;
  const char* sent;
};

// One rule for the start address and for a Location: spaces, bytes at or above 0x80 and
// "<>\^`{|} go out as upper-case escapes, escapes already there keep their case, and the host and
// user information are the address rules' to take or refuse.
TEST(EscapeAddress, TheStartAddressAndALocationAlike) {
  const EscapeCase cases[] = {
      {"http://h.example/new dir/k\xC3\xA4.zip?q=1 2", "http://h.example/new%20dir/k%C3%A4.zip?q=1%202"},
      {"http://h.example/\"<>\\^`{|}?\"<>\\^`{|}",
       "http://h.example/%22%3C%3E%5C%5E%60%7B%7C%7D?%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"http://h.example/%7e%C3%a4 x", "http://h.example/%7e%C3%a4%20x"},
      {"https://u:p@h.example:8443/a b#frag ment", "https://h.example:8443/a%20b"},
      {"http://h ost.example/", nullptr},
      {"http://h.example/a\tb", nullptr},
  };
  const RequestUrl other = ParseRequestUrl("http://other.example/dir/");
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.address);
    if (c.sent == nullptr) {
      EXPECT_THROW(ParseRequestUrl(c.address), ENetURIException);
      EXPECT_THROW(ResolveLocation(other, c.address), ENetURIException);
      continue;
    }
    EXPECT_EQ(ParseRequestUrl(c.address).WithoutCredentials(), c.sent);
    EXPECT_EQ(ResolveLocation(other, c.address).WithoutCredentials(), c.sent);
    EXPECT_EQ(EscapeAddress(EscapeAddress(c.address)), EscapeAddress(c.address));
  }
  // A relative Location has no authority: all of it is escaped.
  EXPECT_EQ(ResolveLocation(other, "a b/{x}").WithoutCredentials(), "http://other.example/dir/a%20b/%7Bx%7D");
}

}  // namespace
}  // namespace update
