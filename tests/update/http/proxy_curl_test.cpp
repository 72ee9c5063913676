// The client through a proxy, as the Linux build takes it from http_proxy, https_proxy and
// no_proxy: a real tinyproxy for plain requests, CONNECT tunnels and a proxy that demands a log-on;
// the test server playing a proxy whose CONNECT answer carries a cookie. A proxy's answer to
// CONNECT is never the server's: no event, no cookie and no status come from it, except that a
// proxy refusing with 407 ends the operation with that 407.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/closed_port.h"
#include "tests/support/test_http_server.h"
#include "tests/support/tiny_proxy.h"
#include "update/exceptions.h"
#include "update/http/http_client.h"
#include "update/http/transport_curl.h"

namespace update {
namespace {

using testing_support::TinyProxy;
using Event = std::pair<std::int64_t, std::int64_t>;

constexpr char kUnknown[] = "Execution of request terminated with unknown error";

// Sets the proxy variables for one test (an empty value unsets one) and restores them afterwards;
// curl reads them at every transfer.
class ProxyEnvironment {
 public:
  ProxyEnvironment(const std::string& http_proxy, const std::string& https_proxy,
                   const std::string& no_proxy) {
    const std::pair<const char*, std::string> values[] = {{"http_proxy", http_proxy},
                                                          {"https_proxy", https_proxy},
                                                          {"HTTPS_PROXY", https_proxy},
                                                          {"all_proxy", ""},
                                                          {"ALL_PROXY", ""},
                                                          {"no_proxy", no_proxy},
                                                          {"NO_PROXY", no_proxy}};
    for (const auto& [name, value] : values) {
      const char* before = std::getenv(name);
      saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
      Set(name, value);
    }
  }
  ~ProxyEnvironment() {
    for (const auto& [name, value] : saved_) Set(name.c_str(), value.value_or(""));
  }
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

 private:
  static void Set(const char* name, const std::string& value) {
    if (value.empty()) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value.c_str(), 1);
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class ProxyTest : public testing::Test {
 protected:
  // Over curl with its production proxy settings: whatever the environment names.
  ProxyTest() {
    TransportSettings settings;
    settings.ca_file = server_.CaFile();
    settings.connect_timeout = std::chrono::seconds(5);
    settings.stall_timeout = std::chrono::seconds(5);
    client_ = std::make_unique<TNetHTTPClient>(std::make_unique<CurlTransport>(settings));
    client_->OnReceiveData = [this](const void*, std::int64_t length, std::int64_t read, bool& abort) {
      events_.emplace_back(length, read);
      abort = abort_at_ == static_cast<int>(events_.size()) - 1;
    };
  }

  std::string Plain(const std::string& path) const { return server_.Url("http", path); }
  std::string Secure(const std::string& path) const { return server_.Url("https", path, "localhost"); }
  // The test server's plain listener as a proxy.
  std::string PlayedProxy() const { return server_.Url("http", ""); }

  std::string Body(const TMemoryStream& stream) const {
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<std::size_t>(stream.Size()));
  }
  std::string Download(const std::string& url) {
    TMemoryStream stream;
    const HTTPResponsePtr response = client_->Get(url, stream);
    return std::to_string(response->StatusCode()) + " " + Body(stream);
  }
  std::string Failure(const std::string& url) {
    TMemoryStream stream;
    try {
      client_->Get(url, stream);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "(no failure)";
  }

  testing_support::TestHttpServer server_;
  std::unique_ptr<TNetHTTPClient> client_;
  std::vector<Event> events_;
  int abort_at_ = -1;
};

TEST_F(ProxyTest, PlainRequestGoesThroughTheProxy) {
  TinyProxy proxy;
  const ProxyEnvironment environment(proxy.Url(), "", "");
  // tinyproxy reads only the first request of a connection (it relays the rest as they come): the
  // echo goes first so that the proxy's rewriting of it shows.
  const std::string echo = Download(Plain("/echo?x=%2Fy"));
  EXPECT_TRUE(echo.starts_with("200 GET /echo?x=%2Fy HTTP/1.1\r\n")) << echo;
  // tinyproxy names itself in the Via field it adds: "Via: 1.1 host (tinyproxy/1.11.1)".
  EXPECT_NE(echo.find("(tinyproxy/"), std::string::npos) << echo;
  EXPECT_EQ(client_->Head(Plain("/r?body=hello"))->ContentLength(), 5);
}

TEST_F(ProxyTest, HttpsGoesThroughAConnectTunnel) {
  TinyProxy proxy;
  const ProxyEnvironment environment("", proxy.Url(), "");
  EXPECT_EQ(client_->Head(Secure("/r?body=hello&set=s%3D1"))->StatusCode(), 200);
  EXPECT_EQ(Download(Secure("/r?body=over+tls")), "200 over tls");
  EXPECT_EQ(events_, (std::vector<Event>{{8, 0}, {8, 8}}));
  const std::string echo = Download(Secure("/echo"));
  EXPECT_NE(echo.find("\r\nCookie: s=1\r\n"), std::string::npos) << echo;
  EXPECT_NE(proxy.Log().find("CONNECT localhost:" + std::to_string(server_.Port("https"))),
            std::string::npos);
}

// The played proxy's "200 Connection established" carries Set-Cookie: proxy=1.
TEST_F(ProxyTest, ConnectAnswerIsNeverTheServers) {
  const ProxyEnvironment environment("", PlayedProxy(), "");
  EXPECT_EQ(Download(Secure("/r?body=hello")), "200 hello");
  EXPECT_EQ(events_, (std::vector<Event>{{5, 0}, {5, 5}}));
  // Abort on the first event: the server was asked, and its head raised that event.
  events_.clear();
  abort_at_ = 0;
  EXPECT_EQ(Download(Secure("/r?body=hello")), "200 ");
  EXPECT_EQ(events_, (std::vector<Event>{{5, 0}}));
  abort_at_ = -1;
  const std::string echo = Download(Secure("/echo"));
  EXPECT_EQ(echo.find("Cookie"), std::string::npos) << echo;
}

TEST_F(ProxyTest, ProxyDemandingALogOnEndsTheOperationWithIts407) {
  TinyProxy proxy(TinyProxy::LogOn::kRequired);
  const ProxyEnvironment environment(proxy.Url(), proxy.Url(), "");
  for (const std::string& url : {Plain("/r?body=hello"), Secure("/r?body=hello")}) {
    SCOPED_TRACE(url);
    events_.clear();
    EXPECT_EQ(client_->Head(url)->StatusCode(), 407);
    TMemoryStream stream;
    EXPECT_EQ(client_->Get(url, stream)->StatusCode(), 407);
    EXPECT_TRUE(events_.empty());
  }
  // Through a refused tunnel nothing of the proxy's own answer is kept.
  TMemoryStream stream;
  const HTTPResponsePtr response = client_->Get(Secure("/r?body=hello"), stream);
  EXPECT_EQ(response->ContentLength(), 0);
  EXPECT_EQ(stream.Size(), 0);
}

TEST_F(ProxyTest, OtherProxyFailuresFailAsAConnectionDoes) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing_support::ClosedPort());
  {
    const ProxyEnvironment environment(closed, closed, "");
    EXPECT_EQ(Failure(Plain("/r")), kUnknown);
    EXPECT_EQ(Failure(Secure("/r")), kUnknown);
  }
  // The played proxy answers 502 to a CONNECT whose target refuses it.
  const ProxyEnvironment environment("", PlayedProxy(), "");
  EXPECT_EQ(Failure("https://127.0.0.1:" + std::to_string(testing_support::ClosedPort()) + "/r"), kUnknown);
}

TEST_F(ProxyTest, NoProxyNamesTheHostsThatGoDirect) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing_support::ClosedPort());
  const ProxyEnvironment environment(closed, closed, "example.invalid,127.0.0.1,localhost");
  EXPECT_EQ(Download(Plain("/r?body=direct")), "200 direct");
  EXPECT_EQ(Download(Secure("/r?body=direct")), "200 direct");
}

}  // namespace
}  // namespace update
