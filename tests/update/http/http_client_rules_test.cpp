// The client's own rules over a transport that plays answers, so they run in every build (the
// Windows one included) without a server: where a redirect's Location leads, which addresses are
// refused before anything is sent, and which stored cookies go with the next request.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "update/exceptions.h"
#include "update/http/http_client.h"

namespace update {
namespace {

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
    if (!answer.body.empty() && !sink.OnBody(answer.body.data(), answer.body.size()))
      return ExchangeEnd::kStopped;
    return ExchangeEnd::kComplete;
  }

 private:
  std::vector<PlayedAnswer> answers_;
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
      {"/new dir/kelvor.zip", "http://h.example/new%20dir/kelvor.zip"},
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
