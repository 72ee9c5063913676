// The client's own rules over a transport that plays answers, so they run in every build (the
// Windows one included) without a server: where a redirect's Location leads, which addresses are
// refused before anything is sent, which log-on scheme answers a 401, and which stored cookies go
// with the next request. The tables run once more under an 8-bit C library locale.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/environment_locale.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/http/http_client.h"

namespace update {
namespace {

const bool kLocale = testing_support::AdoptEnvironmentLocale();

struct PlayedAnswer {
  int status;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Plays its answers in order and records every request it is given.
class PlayedTransport : public HttpTransport {
 public:
  PlayedTransport(std::vector<PlayedAnswer> answers, std::vector<TransportRequest>& requests)
      : answers_(std::move(answers)), requests_(requests) {}

  ExchangeEnd Exchange(const TransportRequest& request, TransportSink& sink) override {
    requests_.push_back(request);
    if (next_ == answers_.size()) throw ENetHTTPRequestException("no answer left to play");
    const PlayedAnswer& answer = answers_[next_++];
    if (!sink.OnHead({answer.status, answer.headers})) return ExchangeEnd::kStopped;
    if (answer.body.empty()) return ExchangeEnd::kComplete;
    sink.OnBody(answer.body.data(), answer.body.size());
    if (!sink.OnBlockEnd()) return ExchangeEnd::kStopped;
    return ExchangeEnd::kComplete;
  }

  bool CanLogOnWithPassword(AuthScheme scheme) const override {
    return scheme != AuthScheme::kNone && (scheme != AuthScheme::kNegotiate || negotiates_);
  }
  // Whether the transport can log on with Negotiate given a password (WinHTTP can, curl cannot).
  void SetNegotiates(bool negotiates) { negotiates_ = negotiates; }

 private:
  std::vector<PlayedAnswer> answers_;
  bool negotiates_ = true;
  std::size_t next_ = 0;
  std::vector<TransportRequest>& requests_;
};

std::string Body(const TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

struct RedirectCase {
  const char* location;
  const char* next_request;  // nullptr: the operation fails with "Invalid URL"
};

TEST(ClientRules, FollowsALocationToTheAddressItNames) {
  const RedirectCase cases[] = {
      {"../k2.zip?v=2#top", "http://h.example/k2.zip?v=2"},
      {"//mirror.example:8080/kelvor.zip", "http://mirror.example:8080/kelvor.zip"},
      {"HTTPS://Mirror.Example/kelvor.zip", "https://mirror.example/kelvor.zip"},
      {"HTTPS://WIKI.EXAMPLE/kelvor.zip", "https://wiki.example/kelvor.zip"},
      {"/new dir/kelvor.zip", "http://h.example/new%20dir/kelvor.zip"},
      {"http://mirror.example/new dir/k\xC3\xA4.zip", "http://mirror.example/new%20dir/k%C3%A4.zip"},
      {"/a%3Ab/K%2fz.zip?s=%2F%2f", "http://h.example/a%3Ab/K%2fz.zip?s=%2F%2f"},
      {"http:///kelvor.zip", nullptr},
      {"ftp://h.example/kelvor.zip", nullptr},
      {"http://h.example:0/kelvor.zip", nullptr},
  };
  for (const RedirectCase& c : cases) {
    SCOPED_TRACE(c.location);
    std::vector<TransportRequest> requests;
    TNetHTTPClient client(std::make_unique<PlayedTransport>(
        std::vector<PlayedAnswer>{{302, {{"Location", c.location}}, "moved"}, {200, {}, "package"}},
        requests));
    TMemoryStream stream;
    if (c.next_request == nullptr) {
      EXPECT_THROW(client.Get("http://user:pw@h.example/kelvor/kelvor.zip", stream), ENetURIException);
      EXPECT_EQ(requests.size(), 1u);
      continue;
    }
    EXPECT_EQ(client.Get("http://user:pw@h.example/kelvor/kelvor.zip", stream)->StatusCode(), 200);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].url, "http://h.example/kelvor/kelvor.zip");
    EXPECT_EQ(requests[1].url, c.next_request);
    EXPECT_EQ(Body(stream), "package");
  }
}

// Header names compare without regard to case, the same under every locale.
TEST(ClientRules, ReadsHeaderNamesInAnyCase) {
  std::vector<TransportRequest> requests;
  TNetHTTPClient client(std::make_unique<PlayedTransport>(
      std::vector<PlayedAnswer>{{302, {{"LOCATION", "/next"}, {"SET-COOKIE", "ID=7"}}, ""},
                                {200, {{"CONTENT-LENGTH", "7"}}, "package"},
                                {200, {}, ""}},
      requests));
  TMemoryStream stream;
  EXPECT_EQ(client.Get("http://h.example/kelvor.zip", stream)->ContentLength(), 7);
  client.Head("http://h.example/kelvor.zip");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].url, "http://h.example/next");
  EXPECT_EQ(requests[2].cookie, "ID=7");
}

struct LogOnCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> challenges;
  bool negotiates;           // whether the transport logs on with Negotiate given a password
  AuthScheme answered_with;  // kNone: the 401 is the result
};

std::ostream& operator<<(std::ostream& out, const LogOnCase& c) { return out << c.name; }

class LogOn : public testing::TestWithParam<LogOnCase> {};

TEST_P(LogOn, AnswersWithTheStrongestSchemeTheTransportCanPerform) {
  const LogOnCase& c = GetParam();
  std::vector<TransportRequest> requests;
  auto transport = std::make_unique<PlayedTransport>(
      std::vector<PlayedAnswer>{{401, c.challenges, "login"}, {200, {}, "package"}}, requests);
  transport->SetNegotiates(c.negotiates);
  TNetHTTPClient client(std::move(transport));
  TMemoryStream stream;
  const HTTPResponsePtr response = client.Get("http://user:pw@h.example/kelvor.zip", stream);
  EXPECT_EQ(requests[0].auth, AuthScheme::kNone);
  if (c.answered_with == AuthScheme::kNone) {
    EXPECT_EQ(response->StatusCode(), 401);
    EXPECT_EQ(requests.size(), 1u);
    return;
  }
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].auth, c.answered_with);
  EXPECT_EQ(requests[1].user, "user");
  EXPECT_EQ(requests[1].password, "pw");
  EXPECT_EQ(response->StatusCode(), 200);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogOn,
    testing::Values(
        LogOnCase{"negotiate_passed_over",
                  {{"WWW-Authenticate", "Negotiate, Basic realm=\"r\""}},
                  false,
                  AuthScheme::kBasic},
        LogOnCase{"negotiate_where_it_can",
                  {{"WWW-Authenticate", "Negotiate, Basic realm=\"r\""}},
                  true,
                  AuthScheme::kNegotiate},
        LogOnCase{"ntlm_before_basic",
                  {{"www-authenticate", "Basic realm=\"r\""}, {"WWW-AUTHENTICATE", "NTLM"}},
                  false,
                  AuthScheme::kNtlm},
        LogOnCase{"digest_before_basic",
                  {{"WWW-Authenticate", "Basic, Digest realm=\"r\", nonce=\"n\""}},
                  false,
                  AuthScheme::kDigest},
        LogOnCase{"only_negotiate", {{"WWW-Authenticate", "Negotiate"}}, false, AuthScheme::kNone},
        LogOnCase{"only_unknown", {{"WWW-Authenticate", "Bearer realm=\"r\""}}, true, AuthScheme::kNone}),
    [](const testing::TestParamInfo<LogOnCase>& row) { return std::string(row.param.name); });

struct DowngradeCase {
  const char* name;
  const char* from;
  const char* location;
  bool follows_to_plain_http;  // a build with a publisher key
  bool followed;
};

std::ostream& operator<<(std::ostream& out, const DowngradeCase& c) { return out << c.name; }

class Downgrade : public testing::TestWithParam<DowngradeCase> {};

// Without a publisher key nothing vouches for a package that came over plain http, so a redirect
// from https to http ends the operation before anything is asked of the http address.
TEST_P(Downgrade, FromHttpsToHttpOnlyWhereTheSignatureVouches) {
  const DowngradeCase& c = GetParam();
  std::vector<TransportRequest> requests;
  TNetHTTPClient client(std::make_unique<PlayedTransport>(
      std::vector<PlayedAnswer>{{302, {{"Location", c.location}, {"Set-Cookie", "a=1"}}, "moved"},
                                {200, {}, "package"}},
      requests));
  client.FollowsRedirectToPlainHttp = c.follows_to_plain_http;
  TMemoryStream stream;
  if (c.followed) {
    EXPECT_EQ(client.Get(c.from, stream)->StatusCode(), 200);
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(Body(stream), "package");
    return;
  }
  try {
    client.Get(c.from, stream);
    ADD_FAILURE() << "followed";
  } catch (const ENetHTTPClientException& e) {
    EXPECT_EQ(e.Message(), kInsecureRedirect);
  }
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(stream.Size(), 0);
  // The failed operation stored none of its cookies.
  client.Head("https://h.example/kelvor.zip");
  EXPECT_EQ(requests.back().cookie, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Downgrade,
    testing::Values(
        DowngradeCase{"refused_without_key", "https://h.example/k.zip", "http://cdn.example/k.zip", false,
                      false},
        DowngradeCase{"refused_same_host", "https://h.example/k.zip", "HTTP://h.example/k.zip", false, false},
        DowngradeCase{"followed_with_key", "https://h.example/k.zip", "http://cdn.example/k.zip", true, true},
        DowngradeCase{"https_to_https", "https://h.example/k.zip", "https://cdn.example/k.zip", false, true},
        DowngradeCase{"http_to_http", "http://h.example/k.zip", "http://cdn.example/k.zip", false, true},
        DowngradeCase{"http_to_https", "http://h.example/k.zip", "https://cdn.example/k.zip", false, true}),
    [](const testing::TestParamInfo<DowngradeCase>& row) { return std::string(row.param.name); });

struct OriginCase {
  const char* name;
  const char* location;
  bool same_origin;
};

std::ostream& operator<<(std::ostream& out, const OriginCase& c) { return out << c.name; }

class LogOnAfterRedirect : public testing::TestWithParam<OriginCase> {};

// The address's credentials go to every address of the operation on the same scheme, host and
// port, each 401 answered once; another origin never sees them, and its 401 is the result.
TEST_P(LogOnAfterRedirect, CredentialsStayWithinTheOrigin) {
  const OriginCase& c = GetParam();
  const std::vector<std::pair<std::string, std::string>> basic = {{"WWW-Authenticate", "Basic realm=\"r\""}};
  std::vector<TransportRequest> requests;
  TNetHTTPClient client(
      std::make_unique<PlayedTransport>(std::vector<PlayedAnswer>{{401, basic, "login"},
                                                                  {302, {{"Location", c.location}}, "moved"},
                                                                  {401, basic, "login"},
                                                                  {200, {}, "package"}},
                                        requests));
  TMemoryStream stream;
  const HTTPResponsePtr response = client.Get("http://user:pw@h.example/kelvor/kelvor.zip", stream);
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[1].auth, AuthScheme::kBasic);
  EXPECT_EQ(requests[2].auth, AuthScheme::kNone);
  EXPECT_EQ(requests[2].user, "");
  if (!c.same_origin) {
    EXPECT_EQ(response->StatusCode(), 401);
    EXPECT_EQ(requests.size(), 3u);
    return;
  }
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[3].url, "http://h.example/latest/kelvor.zip");
  EXPECT_EQ(requests[3].auth, AuthScheme::kBasic);
  EXPECT_EQ(requests[3].user, "user");
  EXPECT_EQ(requests[3].password, "pw");
  EXPECT_EQ(response->StatusCode(), 200);
  EXPECT_EQ(Body(stream), "package");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogOnAfterRedirect,
    testing::Values(OriginCase{"relative", "../latest/kelvor.zip", true},
                    OriginCase{"absolute_same_origin", "http://H.example:80/latest/kelvor.zip", true},
                    OriginCase{"other_port", "http://h.example:8080/latest/kelvor.zip", false},
                    OriginCase{"other_scheme", "https://h.example/latest/kelvor.zip", false},
                    OriginCase{"other_host", "http://cdn.example/latest/kelvor.zip", false}),
    [](const testing::TestParamInfo<OriginCase>& row) { return std::string(row.param.name); });

// A redirect back to an address already answered goes there with its scheme at once, and a
// second 401 there is the result: a 401 is answered once per address.
TEST(ClientRules, AnswersA401OncePerAddress) {
  const std::vector<std::pair<std::string, std::string>> basic = {{"WWW-Authenticate", "Basic realm=\"r\""}};
  std::vector<TransportRequest> requests;
  TNetHTTPClient client(
      std::make_unique<PlayedTransport>(std::vector<PlayedAnswer>{{401, basic, ""},
                                                                  {302, {{"Location", "/b"}}, ""},
                                                                  {302, {{"Location", "/a"}}, ""},
                                                                  {401, basic, "login"}},
                                        requests));
  TMemoryStream stream;
  EXPECT_EQ(client.Get("http://user:pw@h.example/a", stream)->StatusCode(), 401);
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2].auth, AuthScheme::kNone);
  EXPECT_EQ(requests[3].url, "http://h.example/a");
  EXPECT_EQ(requests[3].auth, AuthScheme::kBasic);
}

TEST(ClientRules, RefusesAnAddressBeforeSendingAnything) {
  for (const char* url : {"kelvor.zip", "", "http:/h.example/kelvor.zip", "http://h.example:65536/"}) {
    SCOPED_TRACE(url);
    std::vector<TransportRequest> requests;
    TNetHTTPClient client(std::make_unique<PlayedTransport>(std::vector<PlayedAnswer>{}, requests));
    try {
      client.Head(url);
      ADD_FAILURE() << "accepted";
    } catch (const ENetURIException& e) {
      EXPECT_EQ(e.Message(), "Invalid URL");
    }
    EXPECT_TRUE(requests.empty());
  }
}

// The probe's cookies go with the download; an Expires date in the past removes its cookie, one in
// the future keeps it, whichever date reader the build has.
TEST(ClientRules, SendsTheProbesCookiesWithTheDownload) {
  std::vector<TransportRequest> requests;
  TNetHTTPClient client(std::make_unique<PlayedTransport>(
      std::vector<PlayedAnswer>{
          {200,
           {{"Set-Cookie", "keep=1; Path=/kelvor; Expires=Fri, 31 Dec 9999 23:59:59 GMT"},
            {"Set-Cookie", "gone=2; Expires=Thu, 01 Jan 1970 00:00:01 GMT"},
            {"Set-Cookie", "other=3; Path=/elsewhere"},
            {"Set-Cookie", "session=4"}},
           ""},
          {200, {}, "package"}},
      requests));
  client.Head("http://h.example/kelvor/kelvor.zip");
  TMemoryStream stream;
  client.Get("http://h.example/kelvor/kelvor.zip", stream);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].cookie, "");
  EXPECT_EQ(requests[1].cookie, "session=4; keep=1");
}

// A 407 is a proxy's answer, whichever transport hands it on: its cookies are stored for no
// server.
TEST(ClientRules, StoresNoCookieOfAProxysRefusal) {
  std::vector<TransportRequest> requests;
  TNetHTTPClient client(std::make_unique<PlayedTransport>(
      std::vector<PlayedAnswer>{{407, {{"Set-Cookie", "proxy=1"}}, "login"}, {200, {}, ""}}, requests));
  EXPECT_EQ(client.Head("https://h.example/kelvor.zip")->StatusCode(), 407);
  client.Head("https://h.example/kelvor.zip");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].cookie, "");
}

}  // namespace
}  // namespace update
