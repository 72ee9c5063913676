// Address splitting and Location resolution.
#include "update/url_rules.h"

#include <gtest/gtest.h>

#include "update/exceptions.h"

namespace update {
namespace {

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
};

TEST(ParseRequestUrl, SplitsAbsoluteHttpAddresses) {
  const SplitCase cases[] = {
      {"http://Host.Example/a/b?q=1#frag", "http", "host.example", 80, "/a/b", "q=1", "", "",
       "http://host.example/a/b?q=1"},
      {"HTTPS://h.example:8443", "https", "h.example", 8443, "/", "", "", "", "https://h.example:8443/"},
      {"https://h.example", "https", "h.example", 443, "/", "", "", "", "https://h.example/"},
      {"https://u:p%40ss@h.example:443/k.zip", "https", "h.example", 443, "/k.zip", "", "u", "p@ss",
       "https://h.example/k.zip"},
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
  }
}

TEST(ParseRequestUrl, RejectsAnythingButAbsoluteHttp) {
  for (const char* url :
       {"kelvor.zip", "", "/kelvor.zip", "ftp://h.example/kelvor.zip", "file:///etc/passwd", "http://",
        "http:///kelvor.zip", "http:/h.example/k", "http://a b/", "mailto:a@h.example",
        // Found by fuzzing: port 0 was accepted and the request went to port 80.
        "http://h.example:0/kelvor.zip"}) {
    SCOPED_TRACE(url);
    try {
      ParseRequestUrl(url);
      ADD_FAILURE() << "accepted";
    } catch (const ENetURIException& e) {
      EXPECT_EQ(e.Message(), "Invalid URL");
    }
  }
}

TEST(ResolveLocation, FollowsRfc3986References) {
  const RequestUrl base = ParseRequestUrl("http://u:p@h.example:81/a/b/c?q#f");
  const std::pair<const char*, const char*> cases[] = {
      {"/x?y", "http://h.example:81/x?y"},
      {"d", "http://h.example:81/a/b/d"},
      {"../d", "http://h.example:81/a/d"},
      {"?n", "http://h.example:81/a/b/c?n"},
      {"//other.example/p", "http://other.example/p"},
      {"https://o.example:444/z", "https://o.example:444/z"},
      {"HTTP://O.example/z", "http://o.example/z"},
  };
  for (const auto& [location, expected] : cases) {
    SCOPED_TRACE(location);
    EXPECT_EQ(ResolveLocation(base, location).WithoutCredentials(), expected);
  }
  // A relative reference keeps the base's user information (RFC 3986 5.2.2).
  EXPECT_EQ(ResolveLocation(base, "/x").user, "u");
  EXPECT_THROW(ResolveLocation(base, "ftp://h.example/x"), ENetURIException);
  EXPECT_THROW(ResolveLocation(base, "//h.example:0/x"), ENetURIException);
}

}  // namespace
}  // namespace update
