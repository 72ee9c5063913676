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

}  // namespace
}  // namespace update
