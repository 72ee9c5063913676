// The WinHTTP transport against the loopback test server, under wine: what one exchange hands
// the client (heads, bodies, cookies, statuses), what it leaves to the client (redirects), what it
// sends, and each failure with its text.
#include "update/http/transport_win32.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/closed_port.h"
#include "tests/support/test_http_server.h"
#include "tests/support/under_wine.h"
#include "update/exceptions.h"

namespace update {
namespace {

using testing_support::ClosedPort;

struct SinkFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Records what the transport hands on; can stop or throw at a chosen point.
class RecordingSink : public TransportSink {
 public:
  enum class At { kNever, kHead, kBody, kIdle };

  bool OnHead(const AnswerHead& head) override {
    heads.push_back(head);
    if (throw_at == At::kHead) throw SinkFailure("sink failed at the head");
    return stop_at != At::kHead;
  }
  void OnBody(const char* data, std::size_t size) override { body.append(data, size); }
  bool OnBlockEnd() override {
    blocks.push_back(body.size() - blocked_);
    blocked_ = body.size();
    if (throw_at == At::kBody) throw SinkFailure("sink failed in the body");
    return stop_at != At::kBody;
  }
  void OnIdle() override {
    ++idle_calls;
    if (throw_at == At::kIdle) throw SinkFailure("sink failed while waiting");
  }

  std::optional<std::string> Header(const std::string& name) const {
    for (const auto& [key, value] : heads.back().headers)
      if (key == name) return value;
    return std::nullopt;
  }

  At stop_at = At::kNever;
  At throw_at = At::kNever;
  std::vector<AnswerHead> heads;
  std::string body;
  std::vector<std::size_t> blocks;
  int idle_calls = 0;

 private:
  std::size_t blocked_ = 0;  // body bytes in the blocks ended so far
};

class WinHttpTransportTest : public testing::Test {
 protected:
  WinHttpTransportTest() : transport_(Settings()) {}

  static TransportSettings Settings() {
    TransportSettings settings;
    settings.connect_timeout = std::chrono::seconds(5);
    settings.stall_timeout = std::chrono::seconds(1);
    settings.bypass_proxy = true;
    return settings;
  }

  TransportRequest Request(const std::string& path, bool head = false) const {
    TransportRequest request;
    request.head = head;
    request.url = server_.Url("http", path);
    request.user_agent = "Embarcadero URI Client/1.0";
    return request;
  }

  std::string Failure(const TransportRequest& request) {
    RecordingSink sink;
    try {
      transport_.Exchange(request, sink);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "(no failure)";
  }

  testing_support::TestHttpServer server_;
  WinHttpTransport transport_;
};

// ---- Answers handed on as they are -----------------------------------------------------------

struct AnswerCase {
  const char* path;
  bool head;
  int status;
  const char* body;
  const char* content_length;  // nullptr: the head carries none
};

std::ostream& operator<<(std::ostream& out, const AnswerCase& c) {
  return out << (c.head ? "HEAD " : "GET ") << c.path;
}

class Answers : public WinHttpTransportTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(Answers, HandsOnStatusHeadersAndBody) {
  const AnswerCase& c = GetParam();
  RecordingSink sink;
  EXPECT_EQ(transport_.Exchange(Request(c.path, c.head), sink), ExchangeEnd::kComplete);
  ASSERT_EQ(sink.heads.size(), 1u);
  EXPECT_EQ(sink.heads[0].status, c.status);
  EXPECT_EQ(sink.body, c.body);
  EXPECT_EQ(sink.Header("Content-Length"),
            c.content_length ? std::optional<std::string>(c.content_length) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Answers,
    testing::Values(
        AnswerCase{"/r?body=hello", false, 200, "hello", "5"},
        AnswerCase{"/r?body=hello", true, 200, "", "5"}, AnswerCase{"/r?body=", false, 200, "", "0"},
        AnswerCase{"/r?status=404&body=%3Chtml%3E", false, 404, "<html>", "6"},
        AnswerCase{"/r?status=500&body=oops", false, 500, "oops", "4"},
        AnswerCase{"/r?status=401&body=who", false, 401, "who", "3"},
        AnswerCase{"/r?status=407&body=proxy", true, 407, "", "5"},
        AnswerCase{"/r?status=204", false, 204, "", nullptr},
        // The transport follows no redirect: the client does, with its own rules.
        AnswerCase{"/r?status=302&body=moved&location=%2Fr%3Fbody%3Delsewhere", false, 302, "moved", "5"},
        AnswerCase{"/r?status=308&body=moved&location=%2Fr", true, 308, "", "5"},
        AnswerCase{"/r?cl=none&body=unframed", false, 200, "unframed", nullptr},
        AnswerCase{"/short?cl=none", false, 200, "ssssssssssssssssssssssssssssssssssssssss", nullptr}));

TEST_F(WinHttpTransportTest, HandsOnEveryHeaderInOrder) {
  RecordingSink sink;
  transport_.Exchange(Request("/r?status=302&location=%2Fnext&set=a%3D1%3B+Path%3D%2F&set=b%3D2"), sink);
  ASSERT_EQ(sink.heads.size(), 1u);
  std::vector<std::pair<std::string, std::string>> named;
  for (const auto& header : sink.heads[0].headers)
    if (header.first == "Set-Cookie" || header.first == "Location") named.push_back(header);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", "b=2"}, {"Location", "/next"}};
  EXPECT_EQ(named, expected);
}

TEST_F(WinHttpTransportTest, BodyArrivesInTheBlocksTheServerSends) {
  const std::pair<const char*, std::size_t> cases[] = {{"/blocks?sizes=400,400,200", 1000},
                                                       {"/blocks?sizes=300,200&chunked=1", 500}};
  for (const auto& [path, size] : cases) {
    SCOPED_TRACE(path);
    RecordingSink sink;
    EXPECT_EQ(transport_.Exchange(Request(path), sink), ExchangeEnd::kComplete);
    EXPECT_EQ(sink.body, std::string(size, 'b'));
    EXPECT_GE(sink.blocks.size(), 2u);  // blocks 300 ms apart are not gathered into one
    // About 0.6 s and more of waiting, with the hook called every 50 ms.
    EXPECT_GE(sink.idle_calls, 5);
  }
}

// ---- What is sent ----------------------------------------------------------------------------

TEST_F(WinHttpTransportTest, SendsOnlyTheRequestLineHostUserAgentAndCookie) {
  // Connection is WinHTTP's own header for keeping the connection; it adds no other.
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server_.Port("http")) + "\r\n";
  const std::string agent = "User-Agent: Embarcadero URI Client/1.0\r\n";
  const std::string end = "Connection: Keep-Alive\r\n\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {"", "GET /echo?x=1 HTTP/1.1\r\n" + agent + host + end},
      {"a=1; b=2", "GET /echo?x=1 HTTP/1.1\r\n" + agent + "Cookie: a=1; b=2\r\n" + host + end},
  };
  for (const auto& [cookie, expected] : cases) {
    SCOPED_TRACE(cookie);
    TransportRequest request = Request("/echo?x=1");
    request.cookie = cookie;
    RecordingSink sink;
    transport_.Exchange(request, sink);
    EXPECT_EQ(sink.body, expected);
  }
  RecordingSink head;
  transport_.Exchange(Request("/echo", true), head);
  EXPECT_EQ(head.heads.back().status, 200);
}

TEST_F(WinHttpTransportTest, SendsBasicCredentialsWhenAsked) {
  TransportRequest request = Request("/r?auth=user%3Apw&body=secret");
  request.auth = AuthScheme::kBasic;
  request.user = "user";
  request.password = "pw";
  RecordingSink sink;
  transport_.Exchange(request, sink);
  EXPECT_EQ(sink.heads.back().status, 200);
  EXPECT_EQ(sink.body, "secret");
}

// ---- Stopping and failing --------------------------------------------------------------------

TEST_F(WinHttpTransportTest, SinkStopsTheExchangeQuietly) {
  const std::pair<RecordingSink::At, std::size_t> cases[] = {{RecordingSink::At::kHead, 0},
                                                             {RecordingSink::At::kBody, 400}};
  for (const auto& [at, kept] : cases) {
    SCOPED_TRACE(static_cast<int>(at));
    RecordingSink sink;
    sink.stop_at = at;
    EXPECT_EQ(transport_.Exchange(Request("/blocks?sizes=400,400,200"), sink), ExchangeEnd::kStopped);
    EXPECT_EQ(sink.body.size(), kept);
  }
}

TEST_F(WinHttpTransportTest, SinkExceptionIsRethrownUnchanged) {
  const std::pair<RecordingSink::At, const char*> cases[] = {
      {RecordingSink::At::kHead, "sink failed at the head"},
      {RecordingSink::At::kBody, "sink failed in the body"},
      {RecordingSink::At::kIdle, "sink failed while waiting"}};
  for (const auto& [at, message] : cases) {
    SCOPED_TRACE(message);
    RecordingSink sink;
    sink.throw_at = at;
    const auto started = std::chrono::steady_clock::now();
    try {
      transport_.Exchange(Request("/blocks?sizes=400,400,200"), sink);
      ADD_FAILURE() << "no exception";
    } catch (const SinkFailure& e) {
      EXPECT_STREQ(e.what(), message);
    }
    // Ending the exchange does not wait for the server to finish.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    // The transport stays usable.
    RecordingSink next;
    transport_.Exchange(Request("/r?body=again"), next);
    EXPECT_EQ(next.body, "again");
  }
}

TEST_F(WinHttpTransportTest, FailuresCarryTheClientTexts) {
  // "(%d) %s": the number, then winhttp.dll's text for it, which wine leaves empty. A read that
  // times out reports 12002 on Windows; wine passes the socket's 10060 through.
  constexpr char kUnknown[] = "^Execution of request terminated with unknown error$";
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/kelvor.zip";
  const std::pair<std::string, std::string> cases[] = {
      {closed, kUnknown},
      {"http://host.invalid/kelvor.zip", kUnknown},
      {server_.Url("http", "/stall"), kUnknown},
      {server_.Url("http", "/raw?head=garbage%0D%0A%0D%0A"), kUnknown},
      // A body cut short, or one that stalls past the limit, is no complete package.
      {server_.Url("http", "/short"), "^Error reading data: \\(12030\\) "},
      {server_.Url("http", "/stall?head=1"), "^Error reading data: \\((12002|10060)\\) "},
  };
  for (const auto& [url, pattern] : cases) {
    SCOPED_TRACE(url);
    TransportRequest request = Request("");
    request.url = url;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(std::regex_search(Failure(request), std::regex(pattern))) << Failure(request);
    // The stall limit (1 s here) ends a silent server, not the 30 s of the server's own wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  }
}

TEST_F(WinHttpTransportTest, TalksTlsToATrustedServerOnly) {
  RecordingSink sink;
  TransportRequest request = Request("");
  request.url = server_.Url("https", "/r?body=over+tls", "localhost");
  transport_.Exchange(request, sink);
  EXPECT_EQ(sink.body, "over tls");

  // Windows names the certificate problem (12175) or the demand for one (12044); wine reports
  // each as a failed handshake (12157), the unknown error. Either way nothing is accepted.
  const bool wine = testing_support::UnderWine();
  constexpr char kUnknown[] = "Execution of request terminated with unknown error";
  constexpr char kCertificate[] = "Server Certificate Invalid or not present";
  const std::pair<const char*, const char*> cases[] = {
      {"expired", kCertificate},
      {"self_signed", kCertificate},
      {"wrong_host", kCertificate},
      {"client_cert", "Unspecified certificate from client"}};
  for (const auto& [listener, windows_text] : cases) {
    SCOPED_TRACE(listener);
    request.url = server_.Url(listener, "/r", "localhost");
    EXPECT_EQ(Failure(request), wine ? kUnknown : windows_text);
  }
}

}  // namespace
}  // namespace update
