// The HTTP client against the loopback test server: the status table, redirects, what is sent,
// log-on, cookies, receive-data events, framing, the time limits, and every failure with its text.
// The tables run once more under an 8-bit C library locale (tests/CMakeLists.txt).
#include "update/http/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/closed_port.h"
#include "tests/support/environment_locale.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_transport.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/text/ascii.h"

namespace update {
namespace {

// A client talks to a loopback server whose paths and query strings script the answer: status,
// Location, cookies, body, delays or a broken body. The fixture owns server, client, download
// stream and a log of receive-data events; tests call Head or Get and then check the response, the
// stream, the log or, through Failure, the exception text. Echo returns the request head as the
// server saw it, which is how sent headers and cookies are checked. Where transports differ, the
// expected value comes from ExpectedOfTransport. UseLimits replaces the client, so hooks set
// earlier are lost.
const bool kLocale = testing_support::AdoptEnvironmentLocale();

using Event = std::pair<std::int64_t, std::int64_t>;  // (AContentLength, AReadCount)

// Percent-encodes a text so that it can travel as one query value: "/r?body=x" becomes
// "%2Fr%3Fbody%3Dx", and its own ? and = cannot be taken for those of the outer address. The
// letter test comes from the ascii header, not from <cctype>, whose answer depends on the locale.
std::string Encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: as a negative char, 0xC3 would give a negative index into kHex.
  // Unsigned, it splits into 12 and 3 and comes out as "%C3".
  for (unsigned char c : text) {
    if (text::IsAlnum(static_cast<char>(c)) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

using testing_support::ClosedPort;
using testing_support::ExpectedOfTransport;

// GoogleTest builds a new fixture for each test or row, so the server, client, stream and event
// log start afresh. Within one test they are shared, and loops must reset what they compare.
class HttpClientTest : public testing::Test {
 protected:
  // The client is built in the constructor body, after the members exist, because its settings
  // need the running server's CA file. The stall limit of 1 s keeps tests of silent servers short.
  HttpClientTest() { UseLimits(std::chrono::seconds(5), std::chrono::seconds(1)); }

  // A fresh client whose transport has these connect and stall limits.
  void UseLimits(std::chrono::seconds connect, std::chrono::seconds stall) {
    TransportSettings settings;
    // The test server's certificates are checked against its own CA; without this file the https
    // listener would be rejected like the self-signed one.
    settings.ca_file = server_.CaFile();
    settings.connect_timeout = connect;
    settings.stall_timeout = stall;
    // Keeps a proxy configured on the machine from getting between the client and the loopback
    // server.
    settings.bypass_proxy = true;
    client_ = std::make_unique<TNetHTTPClient>(testing_support::MakeTestTransport(settings));
    // The handler captures this fixture, so the client must not raise events after the fixture is
    // gone. A test that assigns its own OnReceiveData stops the log.
    client_->OnReceiveData = [this](const void*, std::int64_t length, std::int64_t read, bool& abort) {
      events_.emplace_back(length, read);
      // The event has just been added, so size() - 1 is its index: the first event is 0. With
      // abort_at_ at -1 the test never matches and the download runs to its end.
      if (abort_at_ == static_cast<int>(events_.size()) - 1) abort = true;
    };
  }

  std::string Url(const std::string& path, const std::string& listener = "http") const {
    return server_.Url(listener, path);
  }
  std::string Body() const {
    return std::string(reinterpret_cast<const char*>(stream_.Memory()),
                       static_cast<std::size_t>(stream_.Size()));
  }
  // The request head the server saw, from its echo.
  std::string Echo(const std::string& url) {
    // A local stream leaves stream_ untouched, but the request goes through the shared client, so
    // its cookies are sent and its events join the log.
    TMemoryStream echo;
    const HTTPResponsePtr response = client_->Get(url, echo);
    // ASSERT_EQ returns without a value, which does not compile in a function that returns a
    // string; hence EXPECT_EQ.
    EXPECT_EQ(response->StatusCode(), 200);
    return std::string(reinterpret_cast<const char*>(echo.Memory()), static_cast<std::size_t>(echo.Size()));
  }
  // Runs one operation and turns its exception into the message text. A GET writes to stream_, so
  // the caller can check afterwards what a failed download left there.
  std::string Failure(const std::string& url, bool head = false) {
    try {
      if (head) {
        client_->Head(url);
      } else {
        client_->Get(url, stream_);
      }
    } catch (const Exception& e) {
      return e.Message();
    }
    // Matches none of the expected texts, so an operation that unexpectedly succeeds shows up as a
    // plain mismatch.
    return "(no failure)";
  }

  // Declared before client_, so the server is up before the client is built and is destroyed after
  // it.
  testing_support::TestHttpServer server_;
  std::unique_ptr<TNetHTTPClient> client_;
  TMemoryStream stream_;
  std::vector<Event> events_;
  int abort_at_ = -1;  // index of the event whose handler sets Abort
};

// ---- The status table ------------------------------------------------------------------------

struct StatusCase {
  bool head;
  int status;
  // What the caller gets to see: the answer's own status where the client stops, or 200 from the
  // target where it follows the Location.
  int expected_status;
};

// These suites have no name generator, so a row is only numbered; the printed "HEAD 302" tells
// which one failed.
std::ostream& operator<<(std::ostream& out, const StatusCase& c) {
  return out << (c.head ? "HEAD " : "GET ") << c.status;
}

class StatusTable : public HttpClientTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTable, StopsOrFollows) {
  const StatusCase& c = GetParam();
  // The target is itself a scripted answer, a 200 with its own body, so body and length reveal
  // which of the two answers was handed back.
  const std::string target = "/r?body=final-body";
  const std::string url =
      Url("/r?status=" + std::to_string(c.status) + "&body=moved&location=" + Encode(target));
  const HTTPResponsePtr response = c.head ? client_->Head(url) : client_->Get(url, stream_);
  EXPECT_EQ(response->StatusCode(), c.expected_status);
  // A stopped answer's own length ("moved"; none for 204 and 304), or the length at the new address.
  const bool followed = c.expected_status == 200 && c.status != 200;
  const bool bodiless = c.status == 204 || c.status == 304;
  // "final-body" has 10 characters and "moved" has 5. A HEAD is held to the same numbers, although
  // it receives no body.
  const std::int64_t length = followed ? 10 : (bodiless ? 0 : 5);
  EXPECT_EQ(response->ContentLength(), length);
  if (!c.head) {
    EXPECT_EQ(Body(), followed ? "final-body" : (bodiless ? "" : "moved"));
  }
}

// HEAD hands 301, 302, 303, 304 and 307 back as the result, yet follows 300, 305, 306, 308 and
// 399.
INSTANTIATE_TEST_SUITE_P(Head, StatusTable,
                         testing::Values(StatusCase{true, 200, 200}, StatusCase{true, 204, 204},
                                         StatusCase{true, 300, 200}, StatusCase{true, 301, 301},
                                         StatusCase{true, 302, 302}, StatusCase{true, 303, 303},
                                         StatusCase{true, 304, 304}, StatusCase{true, 305, 200},
                                         StatusCase{true, 306, 200}, StatusCase{true, 307, 307},
                                         StatusCase{true, 308, 200}, StatusCase{true, 399, 200},
                                         StatusCase{true, 401, 401}, StatusCase{true, 404, 404},
                                         StatusCase{true, 407, 407}, StatusCase{true, 500, 500}));
// GET follows each redirect status listed here, including a 304 that carries a Location, which
// HEAD does not. The 401, 407 and 500 rows show that a Location alone does not make the client
// move.
INSTANTIATE_TEST_SUITE_P(Get, StatusTable,
                         testing::Values(StatusCase{false, 300, 200}, StatusCase{false, 301, 200},
                                         StatusCase{false, 302, 200}, StatusCase{false, 303, 200},
                                         StatusCase{false, 304, 200}, StatusCase{false, 307, 200},
                                         StatusCase{false, 308, 200}, StatusCase{false, 401, 401},
                                         StatusCase{false, 407, 407}, StatusCase{false, 500, 500}));

TEST_F(HttpClientTest, FollowsFiveRedirectsAndFailsOnTheSixth) {
  // The limit counts redirects, not requests: five redirects mean six requests, and the sixth is
  // still answered.
  const HTTPResponsePtr response = client_->Get(Url("/chain?n=5"), stream_);
  EXPECT_EQ(response->StatusCode(), 200);
  EXPECT_EQ(Body(), "final");
  EXPECT_EQ(Failure(Url("/chain?n=6")), "Maximum number of redirections (5) exceeded");
}

TEST_F(HttpClientTest, RedirectWithoutLocationIsTheResult) {
  // GET follows both statuses when a Location is given, so here only its absence, or its empty
  // value, makes the client stop.
  const std::pair<const char*, int> cases[] = {{"/r?status=302&body=nowhere", 302},
                                               {"/r?status=308&body=nowhere&location=", 308}};
  for (const auto& [query, status] : cases) {
    SCOPED_TRACE(query);
    // The rows share one stream, so the previous body has to go before the next is compared.
    stream_.Clear();
    EXPECT_EQ(client_->Get(Url(query), stream_)->StatusCode(), status);
    EXPECT_EQ(Body(), "nowhere");
  }
}

// ---- Content-Length --------------------------------------------------------------------------

constexpr char kUnknown[] = "Execution of request terminated with unknown error";

struct LengthCase {
  const char* name;
  const char* query;          // the Content-Length fields and body /r answers with
  // Zero stands both for a missing field and for one that cannot be used; a probe does not tell
  // them apart.
  std::int64_t head_length;   // the probe's ContentLength
  // nullptr and "" differ: nullptr expects an exception, while "" would expect a download that
  // succeeds with no bytes.
  const char* download_body;  // the download's body, or nullptr when the download fails
};

std::ostream& operator<<(std::ostream& out, const LengthCase& c) { return out << c.name; }

class ContentLengthRows : public HttpClientTest, public testing::WithParamInterface<LengthCase> {};

// A probe reads an unusable value as 0; a download cannot frame a body by it, so it fails as for
// a malformed answer. Equal repeated values count as one.
TEST_P(ContentLengthRows, ReadByProbeAndDownload) {
  const LengthCase& c = GetParam();
  const HTTPResponsePtr probe = client_->Head(Url(std::string("/r?") + c.query));
  EXPECT_EQ(probe->StatusCode(), 200);
  EXPECT_EQ(probe->ContentLength(), c.head_length);
  if (c.download_body == nullptr) {
    EXPECT_EQ(Failure(Url(std::string("/r?") + c.query)), kUnknown);
    // The failure comes before the event that normally precedes a body, so a handler never sees a
    // length that cannot be used.
    EXPECT_TRUE(events_.empty());
    return;
  }
  EXPECT_EQ(client_->Get(Url(std::string("/r?") + c.query), stream_)->StatusCode(), 200);
  EXPECT_EQ(Body(), c.download_body);
}

// "12abc" must not be read as 12, nor "0x10" as 16 or 0 for a download: the whole value has to be
// decimal digits. With no field at all the download still succeeds, only its length is unknown to
// the probe.
INSTANTIATE_TEST_SUITE_P(Cases, ContentLengthRows,
                         testing::Values(LengthCase{"decimal", "cl=5&body=hello", 5, "hello"},
                                         LengthCase{"none", "cl=none&body=hello", 0, "hello"},
                                         LengthCase{"two_equal", "cl=2&cl=2&body=ab", 2, "ab"},
                                         LengthCase{"letters", "cl=abc&body=ab", 0, nullptr},
                                         LengthCase{"negative", "cl=-5&body=ab", 0, nullptr},
                                         LengthCase{"hexadecimal", "cl=0x10&body=ab", 0, nullptr},
                                         LengthCase{"digits_then_letters", "cl=12abc&body=ab", 0, nullptr},
                                         LengthCase{"two_different", "cl=5&cl=2&body=ab", 0, nullptr}),
                         [](const testing::TestParamInfo<LengthCase>& row) {
                           return std::string(row.param.name);
                         });

// ---- A body the buffer could never hold ------------------------------------------------------

struct OversizeCase {
  const char* name;
  std::string held;  // in the buffer before the download
  // Only announced: the body behind it is the five bytes of "hello", so a refusal can come only
  // from the header, not from memory running out.
  const char* length;
};

std::ostream& operator<<(std::ostream& out, const OversizeCase& c) { return out << c.name; }

class OversizeRows : public HttpClientTest, public testing::WithParamInterface<OversizeCase> {};

// Refused at its head with the buffer's own failure: no event, not a byte of the body kept.
TEST_P(OversizeRows, IsRefusedBeforeItsBody) {
  const OversizeCase& c = GetParam();
  // What is already in the stream counts towards the limit and must survive the refusal.
  stream_.Write(c.held.data(), c.held.size());
  EXPECT_EQ(Failure(Url(std::string("/r?cl=") + c.length + "&body=hello")), kOutOfMemory);
  EXPECT_EQ(Body(), c.held);
  EXPECT_TRUE(events_.empty());
}

// The first length, 3 * 1073741824, is too large by itself. The second would fit an empty buffer,
// but with the 2 bytes held it makes 2147483648, one more than 2147483647.
INSTANTIATE_TEST_SUITE_P(Cases, OversizeRows,
                         testing::Values(OversizeCase{"ThreeGigabytes", "", "3221225472"},
                                         OversizeCase{"OnePastTheLimitAfterWhatIsHeld", "ab", "2147483646"}),
                         [](const testing::TestParamInfo<OversizeCase>& row) {
                           return std::string(row.param.name);
                         });

// ---- What is sent ----------------------------------------------------------------------------

TEST_F(HttpClientTest, SendsOnlyTheRequestLineHostAndUserAgent) {
  const std::string http = "127.0.0.1:" + std::to_string(server_.Port("http"));
  const std::string https = "localhost:" + std::to_string(server_.Port("https"));
  // The server decodes a query value once before using it as the Location, so each target is
  // encoded once here. Escapes in the target get their percent sign encoded too and arrive
  // unchanged.
  const std::string relative = Encode("/echo?from=redirect");
  const std::string other = Encode("https://" + https + "/echo");
  // Escapes go out byte for byte, their case kept: a server may check a signature over the exact
  // address. Spaces and other bytes a Location should not hold are escaped, absolute or not.
  const std::string kept = Encode("/echo/%7Ea%3Ab?s=%2fX%2F");
  const std::string spaced = Encode("http://" + http + "/echo/a b/\xC3\xA9?q=1 2");
  const struct {
    std::string url;
    const char* request_line;
    // The Host header carries the port, and after a redirect it must name the new server, as the
    // row leading to https checks.
    std::string host;
  } cases[] = {
      {Url("/echo?x=1#fragment"), "GET /echo?x=1 HTTP/1.1", http},
      {Url("/r?status=302&location=" + relative), "GET /echo?from=redirect HTTP/1.1", http},
      {Url("/r?status=303&location=" + other), "GET /echo HTTP/1.1", https},
      {Url("/echo/a%3Ab%2f?x=%2Fy%3a"), "GET /echo/a%3Ab%2f?x=%2Fy%3a HTTP/1.1", http},
      {Url("/r?status=302&location=" + kept), "GET /echo/%7Ea%3Ab?s=%2fX%2F HTTP/1.1", http},
      {Url("/r?status=302&location=" + spaced), "GET /echo/a%20b/%C3%A9?q=1%202 HTTP/1.1", http},
      // The start address by the same rule as a Location.
      {Url("/echo/a b/{x}|\xC3\xA9?q=\"1\""), "GET /echo/a%20b/%7Bx%7D%7C%C3%A9?q=%221%22 HTTP/1.1", http},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // The whole request head is compared, so one additional header or a changed order fails the
    // row. The first row also shows that the fragment is not sent.
    EXPECT_EQ(Echo(c.url),
              ExpectedOfTransport().request_head(c.request_line, c.host, "Embarcadero URI Client/1.0"));
  }
}

TEST_F(HttpClientTest, AnswersA401OnceWithTheAddressCredentials) {
  // The server answers "secret" only to these credentials; otherwise it sends 401 with a login
  // page.
  const std::string body = "/r?auth=" + Encode("user:pw") + "&body=secret";
  const std::string address = "127.0.0.1:" + std::to_string(server_.Port("http"));
  // Offered Negotiate and Basic, a transport that cannot log on with Negotiate given a password
  // (curl) answers with Basic; one that can (WinHTTP) takes Negotiate, which this server refuses.
  const int negotiate_status = ExpectedOfTransport().negotiates_with_password ? 401 : 200;
  const std::string negotiate = Encode("Negotiate, Basic realm=\"updates\"");
  // The wrong password yields 401 as the final result, because the client answers a challenge only
  // once. The last two rows offer the same schemes, first in one header field and then in two, and
  // must end alike.
  const std::pair<std::string, int> cases[] = {
      {"http://user:pw@" + address + body, 200},
      {"http://user:wrong@" + address + body, 401},
      {"http://" + address + body, 401},
      {"http://user:pw@" + address + body + "&offer=" + negotiate, negotiate_status},
      {"http://user:pw@" + address + body + "&offer=Negotiate&offer=Basic", negotiate_status},
  };
  for (const auto& [url, status] : cases) {
    SCOPED_TRACE(url);
    TMemoryStream download;
    EXPECT_EQ(client_->Get(url, download)->StatusCode(), status);
    // A 401 is not an exception: its page is written to the stream like any other body.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(download.Memory()),
                          static_cast<std::size_t>(download.Size())),
              status == 200 ? "secret" : "<html>login</html>");
  }
}

// Same scheme, host and port: the credentials go along, relative or absolute; another origin
// (here the same server under another name) never sees them.
TEST_F(HttpClientTest, LogOnSurvivesARedirectWithinTheOrigin) {
  const std::string address = "127.0.0.1:" + std::to_string(server_.Port("http"));
  // The target demands the credentials again, so a 200 can be reached only if they were carried
  // across the redirect.
  const std::string target = "/r?auth=" + Encode("user:pw") + "&body=secret";
  const std::pair<std::string, int> cases[] = {
      {target, 200},
      {"http://" + address + target, 200},
      {"http://localhost:" + std::to_string(server_.Port("http")) + target, 401},
  };
  for (const auto& [location, status] : cases) {
    SCOPED_TRACE(location);
    TMemoryStream download;
    // The first address asks for a log-on too and redirects only after it, so the client has
    // already used the credentials when it meets the Location.
    const std::string url = "http://user:pw@" + address + "/r?auth=" + Encode("user:pw") +
                            "&status=302&location=" + Encode(location);
    EXPECT_EQ(client_->Get(url, download)->StatusCode(), status);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(download.Memory()),
                          static_cast<std::size_t>(download.Size())),
              status == 200 ? "secret" : "<html>login</html>");
  }
}

// Without a publisher key a package that came in clear text has nothing to vouch for it.
TEST_F(HttpClientTest, RedirectFromHttpsToHttpOnlyWhereASignatureVouches) {
  // A real https listener sends the client to the plain http one, so both addresses work and only
  // the client's own rule can stop the operation.
  const std::string url =
      server_.Url("https", "/r?status=302&location=" + Encode(Url("/r?body=plain")), "localhost");
  client_->FollowsRedirectToPlainHttp = false;
  EXPECT_EQ(Failure(url), kInsecureRedirect);
  // Nothing of either answer reaches the stream, and no event is raised, when the redirect is
  // refused.
  EXPECT_EQ(Body(), "");
  EXPECT_TRUE(events_.empty());
  // The setting is read for each operation, so the same client now follows the very address it has
  // just refused.
  client_->FollowsRedirectToPlainHttp = true;
  EXPECT_EQ(client_->Get(url, stream_)->StatusCode(), 200);
  EXPECT_EQ(Body(), "plain");
}

// ---- Cookies ---------------------------------------------------------------------------------

struct CookieCase {
  const char* name;
  // Probes in order: each sets the listed cookies from "http", "https" or "ip" (127.0.0.1).
  std::vector<std::pair<const char*, std::vector<const char*>>> probes;
  // Takes the same values as a probe's first element and picks the address from which the download
  // asks for the echo.
  const char* echo_from;
  const char* expected;  // the Cookie header the download sends; "" for none
};

std::ostream& operator<<(std::ostream& out, const CookieCase& c) { return out << c.name; }

class CookieExchange : public HttpClientTest, public testing::WithParamInterface<CookieCase> {
 protected:
  std::string Base(const std::string& where) const {
    if (where == "ip") return server_.Url("http", "");
    return server_.Url(where, "", "localhost");
  }
};

TEST_P(CookieExchange, DownloadSendsWhatProbesStored) {
  const CookieCase& c = GetParam();
  for (const auto& [from, cookies] : c.probes) {
    // A HEAD stops at a 302, so the probe never asks for /elsewhere, and what is stored comes from
    // the redirect answer itself.
    std::string url = Base(from) + "/r?status=302&location=/elsewhere";
    // Each cookie becomes its own set parameter; encoding keeps its "; " and "=" from being read
    // as part of the query.
    for (const char* cookie : cookies) url += "&set=" + Encode(cookie);
    client_->Head(url);
  }
  const std::string head = Echo(Base(c.echo_from) + "/echo");
  const std::size_t start = head.find("Cookie: ");
  // The 8 is the length of "Cookie: ". For "Cookie: a=1" the distance from start to the line end
  // is 11, and 11 - 8 leaves the three characters "a=1".
  const std::string sent =
      start == std::string::npos ? "" : head.substr(start + 8, head.find("\r\n", start) - start - 8);
  EXPECT_EQ(sent, c.expected);
}

// In the "replaced" row the second probe's A=3 takes the place of a=1 and moves ahead of b=2.
// Replacement works across separate operations, since the client keeps its cookies between them.
INSTANTIATE_TEST_SUITE_P(
    Cases, CookieExchange,
    testing::Values(
        CookieCase{"probe_to_download", {{"http", {"a=1"}}}, "http", "a=1"},
        CookieCase{"secure_not_over_http", {{"https", {"s=1; Secure", "p=2"}}}, "http", "p=2"},
        CookieCase{"secure_over_https", {{"https", {"s=1; Secure", "p=2"}}}, "https", "p=2; s=1"},
        CookieCase{"not_to_another_host", {{"ip", {"a=1"}}}, "http", ""},
        CookieCase{"replaced", {{"http", {"a=1", "b=2"}}, {"http", {"A=3"}}}, "http", "A=3; b=2"},
        CookieCase{"replaced_name_with_i", {{"http", {"ID=1"}}, {"http", {"id=2"}}}, "http", "id=2"},
        CookieCase{
            "expired_removes", {{"http", {"a=1", "b=2"}}, {"http", {"a=x; Max-Age=0"}}}, "http", "b=2"}),
    [](const testing::TestParamInfo<CookieCase>& row) { return std::string(row.param.name); });

TEST_F(HttpClientTest, FailedOperationStoresNoCookies) {
  // The cookie arrives with a well-formed 302, and only the body at the new address breaks off.
  // Cookies may therefore be kept only once the whole operation has succeeded.
  const std::string url = Url("/r?status=302&set=f%3D1&location=" + Encode("/short"));
  EXPECT_EQ(Failure(url), ExpectedOfTransport().partial_body);
  EXPECT_EQ(Echo(Url("/echo")).find("Cookie"), std::string::npos);
}

// ---- Body and receive-data events -------------------------------------------------------------

struct BodyCase {
  const char* path;
  int status;
  // The full log in order, each entry holding the announced length, or -1 if there is none to
  // report, and the bytes read so far.
  std::vector<Event> events;
  std::size_t body_size;
};

std::ostream& operator<<(std::ostream& out, const BodyCase& c) { return out << c.path; }

class BodyEvents : public HttpClientTest, public testing::WithParamInterface<BodyCase> {};

TEST_P(BodyEvents, RaisesOneEventBeforeTheBodyAndOnePerBlock) {
  const BodyCase& c = GetParam();
  EXPECT_EQ(client_->Get(Url(c.path), stream_)->StatusCode(), c.status);
  EXPECT_EQ(events_, c.events);
  EXPECT_EQ(static_cast<std::size_t>(stream_.Size()), c.body_size);
  // The stream is left at its end after a download; a caller that wants to read the body has to
  // move back first.
  EXPECT_EQ(stream_.Position(), stream_.Size());
}

// Counts add up over the blocks: 400, 800, 1000. An empty body still raises the opening event,
// with -1 as its length. The 404 page is stored in full, 6 + 8 + 7 = 21 bytes, but raises no
// event, so a handler sees no progress for an error page.
INSTANTIATE_TEST_SUITE_P(
    Cases, BodyEvents,
    testing::Values(
        BodyCase{"/blocks?sizes=400,400,200", 200, {{1000, 0}, {1000, 400}, {1000, 800}, {1000, 1000}}, 1000},
        BodyCase{"/blocks?sizes=300,200&chunked=1", 200, {{-1, 0}, {-1, 300}, {-1, 500}}, 500},
        BodyCase{"/r?body=", 200, {{-1, 0}}, 0},
        BodyCase{"/r?status=404&body=%3Chtml%3Enot+here%3C%2Fhtml%3E", 404, {}, 21}));

TEST_F(HttpClientTest, AbortEndsTheBodyWithoutFailure) {
  const std::pair<int, std::size_t> cases[] = {{0, 0}, {1, 400}};  // (event that aborts, bytes kept)
  for (const auto& [abort_at, kept] : cases) {
    SCOPED_TRACE(abort_at);
    abort_at_ = abort_at;
    // The handler finds an event's index from the size of the log, so leftovers from the previous
    // round would make the abort come at the wrong event or not at all.
    events_.clear();
    stream_.Clear();
    EXPECT_EQ(client_->Get(Url("/blocks?sizes=400,400,200"), stream_)->StatusCode(), 200);
    // The aborting event is the last one: an abort at index 1 leaves two entries, and only the
    // first block of 400 bytes is kept.
    EXPECT_EQ(events_.size(), static_cast<std::size_t>(abort_at + 1));
    EXPECT_EQ(static_cast<std::size_t>(stream_.Size()), kept);
  }
}

TEST_F(HttpClientTest, HandlerExceptionEndsTheDownloadUnchanged) {
  // A type the client cannot know, so the test shows that a handler's exception passes through as
  // it is and is not turned into one of the client's own.
  struct HandlerFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  client_->OnReceiveData = [](const void*, std::int64_t, std::int64_t read, bool&) {
    // The opening event has a count of 0 and passes, so the exception comes in the middle of the
    // body, after the first block.
    if (read > 0) throw HandlerFailure("handler failed");
  };
  EXPECT_THROW(
      {
        try {
          client_->Get(Url("/blocks?sizes=400,400,200"), stream_);
        } catch (const HandlerFailure& e) {
          EXPECT_STREQ(e.what(), "handler failed");
          // Rethrown for EXPECT_THROW, which checks the type; the inner catch is there only to
          // check the text.
          throw;
        }
      },
      HandlerFailure);
  // The client stays usable.
  client_->OnReceiveData = nullptr;
  EXPECT_EQ(Echo(Url("/echo")).substr(0, 9), "GET /echo");
}

TEST_F(HttpClientTest, IdleHookRunsWhileWaiting) {
  int idle_calls = 0;
  client_->OnIdle = [&idle_calls] { ++idle_calls; };
  client_->Get(Url("/blocks?sizes=1,1,1"), stream_);  // about 0.9 s of waiting
  // A lower bound only, as the exact number depends on timing: five calls in about 0.9 s mean the
  // hook runs at least every 0.2 s or so.
  EXPECT_GE(idle_calls, 5);
  // One event before the body and one for each of the three blocks.
  EXPECT_EQ(events_.size(), 4u);  // the hook raises no events of its own
}

TEST_F(HttpClientTest, RefusesAnOperationStartedFromInsideAnother) {
  // The hook runs while the Get below is still waiting, so its Head meets a busy client. The
  // refusal is thrown inside the hook and leaves through the outer Get.
  client_->OnIdle = [this] { client_->Head(Url("/r")); };
  EXPECT_THROW(client_->Get(Url("/blocks?sizes=1,1"), stream_), EInvalidOperation);
  // Left in place, the hook could start another nested operation during the next request.
  client_->OnIdle = nullptr;
  // Success here shows that the failed operation no longer marks the client as busy.
  EXPECT_EQ(client_->Head(Url("/r"))->StatusCode(), 200);
}

// ---- Failures --------------------------------------------------------------------------------

struct FailureCase {
  const char* listener;  // "" for a literal address in path
  const char* path;
  // The text expected from a transport that can name certificate problems; for the others the test
  // replaces it.
  const char* message;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) { return out << c.listener << c.path; }

class Failures : public HttpClientTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, HandBackNoResponse) {
  const FailureCase& c = GetParam();
  std::string url = *c.listener ? server_.Url(c.listener, c.path, "localhost") : c.path;
  // The port is known only at run time, so the table holds the word "closed" and the address is
  // built here.
  if (url == "closed") url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/kelvor.zip";
  // Where the transport cannot tell a certificate problem, it is the unknown error.
  const bool certificate = *c.listener && std::string(c.listener) != "http";
  const std::string message = certificate && !ExpectedOfTransport().names_certificate_problems
                                  ? "Execution of request terminated with unknown error"
                                  : c.message;
  // Probe and download must fail with the same text. The labels tell which of the two went wrong.
  EXPECT_EQ(Failure(url, true), message) << "HEAD";
  EXPECT_EQ(Failure(url), message) << "GET";
}

constexpr char kCertificate[] = "Server Certificate Invalid or not present";

// An address without a scheme and one with ftp are both "Invalid URL", while a refused connection,
// an unknown host and a silent server all give the unknown error. The top-level name "invalid" is
// reserved, so that host never resolves.
INSTANTIATE_TEST_SUITE_P(Cases, Failures,
                         testing::Values(FailureCase{"", "kelvor.zip", "Invalid URL"},
                                         FailureCase{"", "ftp://127.0.0.1/kelvor.zip", "Invalid URL"},
                                         FailureCase{"", "closed", kUnknown},
                                         FailureCase{"", "http://host.invalid/kelvor.zip", kUnknown},
                                         FailureCase{"expired", "/r", kCertificate},
                                         FailureCase{"self_signed", "/r", kCertificate},
                                         FailureCase{"wrong_host", "/r", kCertificate},
                                         FailureCase{"client_cert", "/r",
                                                     "Unspecified certificate from client"},
                                         FailureCase{"http", "/stall", kUnknown}));

// ---- Time limits -----------------------------------------------------------------------------

// The stall limit counts time without a single byte: a server that trickles one byte every 1.5 s
// never stalls under a 5 s limit, one that goes silent does.
TEST_F(HttpClientTest, TrickleCompletesAndSilenceFails) {
  // The fixture's stall limit of 1 s is shorter than the 1.5 s between bytes and would end the
  // trickle early.
  UseLimits(std::chrono::seconds(5), std::chrono::seconds(5));
  // Five bytes 1.5 s apart take at least 6 s, more than the 5 s limit, so success shows that each
  // byte starts the count anew.
  EXPECT_EQ(client_->Get(Url("/trickle?n=5&every=1.5"), stream_)->StatusCode(), 200);
  EXPECT_EQ(Body(), "ttttt");
  // The opening event plus one for each of the five single bytes.
  EXPECT_EQ(events_.size(), 6u);
  EXPECT_EQ(Failure(Url("/stall?head=1")), ExpectedOfTransport().stalled_body);
}

// A server that accepts the connection and never completes the TLS handshake is held to the
// connect limit (2 s), not the stall limit (30 s).
TEST_F(HttpClientTest, ConnectLimitCoversTheTlsHandshake) {
  UseLimits(std::chrono::seconds(2), std::chrono::seconds(30));
  // The steady clock does not jump when the system time is set, so the measured wait cannot be
  // distorted.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Failure(server_.Url("silent", "/kelvor.zip")), kUnknown);
  // The bound lies between the two limits, with room for a slow machine after 2 s but far below
  // the 30 s a stall would take.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

TEST_F(HttpClientTest, BodyCutShortOrStalledFailsTheDownload) {
  // Two ways to lose the end of a body: the connection closes early, with a length or in chunks,
  // or it stays open and goes silent. The expected texts depend on the transport.
  const std::pair<const char*, std::string> cases[] = {
      {"/short", ExpectedOfTransport().partial_body},
      {"/short?chunked=1", ExpectedOfTransport().partial_body},
      {"/stall?head=1", ExpectedOfTransport().stalled_body},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    // A transport that does not notice the missing last chunk would take this body as complete, so
    // the row is left out there. The path is wrapped in a std::string because == on two char
    // pointers compares addresses.
    if (std::string(path) == "/short?chunked=1" && !ExpectedOfTransport().detects_missing_last_chunk)
      continue;
    EXPECT_EQ(Failure(Url(path)), message);
  }
}

}  // namespace
}  // namespace update
