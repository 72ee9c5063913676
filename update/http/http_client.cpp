// See http_client.h. The request loop: redirects, one log-on answer per address, cookies stored when an
// operation ends with a result, and receive-data events for an answer below 300.
#include "update/http/http_client.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "update/build_config.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/http/auth_challenges.h"
#include "update/http/content_length.h"
#include "update/http/url_rules.h"
#include "update/text/ascii.h"

namespace update {
namespace {

class THTTPResponse : public IHTTPResponse {
 public:
  THTTPResponse(int status, std::int64_t content_length) : status_(status), content_length_(content_length) {}
  int StatusCode() const override { return status_; }
  std::int64_t ContentLength() const override { return content_length_; }

 private:
  int status_;
  std::int64_t content_length_;
};

std::optional<std::string> FirstHeader(const AnswerHead& head, std::string_view name) {
  for (const auto& [header, value] : head.headers)
    if (text::EqualsIgnoringCase(header, name)) return value;
  return std::nullopt;
}

// HEAD stops at 301, 302, 303, 304 and 307 (that answer is the result); GET follows every 3xx.
bool Follows(int status, bool head) {
  if (status < 300 || status > 399) return false;
  if (!head) return true;
  return status != 301 && status != 302 && status != 303 && status != 304 && status != 307;
}

struct PendingCookie {
  std::string set_cookie;
  std::string host;
  std::string path;
  bool secure;  // came over https
};

// Receives one exchange's answers for the client: keeps the head and its cookies, appends the
// body to the download buffer and raises the receive-data events.
class OperationSink : public TransportSink {
 public:
  OperationSink(const TNetHTTPClient& client, const RequestUrl& url, TMemoryStream* stream,
                std::int32_t start_size, std::int32_t start_position, std::vector<PendingCookie>& cookies)
      : client_(client),
        url_(url),
        stream_(stream),
        start_size_(start_size),
        start_position_(start_position),
        cookies_(cookies) {}

  const AnswerHead& Head() const { return head_; }

  bool OnHead(const AnswerHead& head) override {
    head_ = head;
    // A 407 is a proxy's answer (WinHTTP hands on a refused tunnel's as the request's own): its
    // cookies are no server's to store.
    if (head.status != 407)
      for (const auto& [name, value] : head.headers)
        if (text::EqualsIgnoringCase(name, "Set-Cookie"))
          cookies_.push_back({value, url_.host, url_.path, url_.IsSecure()});
    if (stream_ == nullptr) return true;
    // Each answer's body replaces whatever an earlier answer of this operation left.
    stream_->SetSize(start_size_);
    stream_->SetPosition(start_position_);
    read_count_ = 0;
    content_length_ = ReportedContentLength(head);
    raised_count_ = 0;
    raises_events_ = head.status < 300;
    // Only a length the transport holds the body to: a chunked answer's Content-Length, or one
    // announced without any body behind it, must not make the buffer take memory.
    const std::optional<std::int64_t> framed = FramedBodyLength(head, false);
    // A body the buffer could never hold is refused before a byte of it is read: reading it would
    // only end in a failure after the whole wait.
    if (framed && *framed > TMemoryStream::kMaxSize - start_position_) throw EOutOfMemory(kOutOfMemory);
    if (!raises_events_) return true;
    if (framed) stream_->Reserve(std::int64_t{start_position_} + *framed);
    return Raise();
  }

  void OnBody(const char* data, std::size_t size) override {
    if (stream_ == nullptr) return;
    stream_->Write(data, size);
    read_count_ += static_cast<std::int64_t>(size);
  }

  bool OnBlockEnd() override {
    if (stream_ == nullptr || !raises_events_ || read_count_ == raised_count_) return true;
    raised_count_ = read_count_;
    return Raise();
  }

  void OnIdle() override {
    if (client_.OnIdle) client_.OnIdle();
  }

 private:
  bool Raise() {
    bool abort = false;
    if (client_.OnReceiveData)
      client_.OnReceiveData(this, content_length_ == 0 ? -1 : content_length_, read_count_, abort);
    return !abort;
  }

  const TNetHTTPClient& client_;
  const RequestUrl& url_;
  TMemoryStream* stream_;
  std::int32_t start_size_;
  std::int32_t start_position_;
  std::vector<PendingCookie>& cookies_;
  AnswerHead head_;
  std::int64_t content_length_ = 0;
  std::int64_t read_count_ = 0;
  std::int64_t raised_count_ = 0;  // the count the last event reported
  bool raises_events_ = false;
};

// Marks the client busy for one operation.
class BusyGuard {
 public:
  explicit BusyGuard(bool& busy) : busy_(busy) {
    if (busy_) throw EInvalidOperation(kClientBusy);
    busy_ = true;
  }
  ~BusyGuard() { busy_ = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  bool& busy_;
};

bool SameOrigin(const RequestUrl& a, const RequestUrl& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// Where a redirect leads. The starting address's credentials go along to every address of the
// same scheme, host and port that names none of its own (a "/latest" or trailing-slash redirect
// on the same server), and to no other origin.
RequestUrl RedirectTarget(const RequestUrl& current, const std::string& location, const RequestUrl& start) {
  RequestUrl next = ResolveLocation(current, location);
  if (next.HasCredentials() || !SameOrigin(next, start)) return next;
  next.user = start.user;
  next.password = start.password;
  return next;
}

// One request of an operation: the current address, the stored cookies that apply to it, and the
// address's credentials once a 401 has asked for them.
TransportRequest MakeRequest(const RequestUrl& url, bool head, AuthScheme auth, TCookieStore& cookies) {
  TransportRequest request;
  request.head = head;
  request.url = url.WithoutCredentials();
  request.user_agent = TNetHTTPClient::kUserAgent;
  request.cookie = cookies.HeaderFor(url.host, url.path, url.IsSecure(), SecondsNow());
  if (auth != AuthScheme::kNone) {
    request.auth = auth;
    request.user = url.user;
    request.password = url.password;
  }
  return request;
}

}  // namespace

TNetHTTPClient::TNetHTTPClient(std::unique_ptr<HttpTransport> transport)
    : FollowsRedirectToPlainHttp(sizeof build::kPublisherKey > 1), transport_(std::move(transport)) {}

TNetHTTPClient::~TNetHTTPClient() = default;

HTTPResponsePtr TNetHTTPClient::Head(const std::string& url) { return Execute(url, nullptr); }

HTTPResponsePtr TNetHTTPClient::Get(const std::string& url, TMemoryStream& stream) {
  return Execute(url, &stream);
}

HTTPResponsePtr TNetHTTPClient::Execute(const std::string& url, TMemoryStream* stream) {
  const BusyGuard busy(busy_);
  const RequestUrl start = ParseRequestUrl(url);
  RequestUrl current = start;
  const bool head = stream == nullptr;
  const std::int32_t start_size = stream ? stream->Size() : 0;
  const std::int32_t start_position = stream ? stream->Position() : 0;
  std::vector<PendingCookie> pending_cookies;
  // The addresses whose 401 has been answered, each with the scheme it was answered with: a 401
  // is answered once per address, and a redirect back to one goes there with its scheme at once.
  std::vector<std::pair<std::string, AuthScheme>> answered;
  const auto answered_at = [&answered](const std::string& address) {
    return std::find_if(answered.begin(), answered.end(), [&](const auto& a) { return a.first == address; });
  };
  AuthScheme auth = AuthScheme::kNone;
  int redirects = 0;
  AnswerHead answer;
  // Drops a redirect's or a refused answer's body: the buffer returns to its state at the start.
  const auto rewind = [&] {
    if (stream == nullptr) return;
    stream->SetSize(start_size);
    stream->SetPosition(start_position);
  };

  for (;;) {
    const TransportRequest request = MakeRequest(current, head, auth, cookies_);
    OperationSink sink(*this, current, stream, start_size, start_position, pending_cookies);
    const ExchangeEnd end = transport_->Exchange(request, sink);
    answer = sink.Head();
    // Only an event handler stops an exchange, and only the final answer raises events.
    if (end == ExchangeEnd::kStopped) break;

    if (Follows(answer.status, head)) {
      const std::optional<std::string> location = FirstHeader(answer, "Location");
      // Without a Location (or with an empty one) there is nowhere to go: the redirect answer is the result.
      if (!location || location->empty()) break;
      if (++redirects > kMaxRedirects) throw ENetHTTPClientException(TooManyRedirectsMessage(kMaxRedirects));
      RequestUrl next = RedirectTarget(current, *location, start);
      if (current.IsSecure() && !next.IsSecure() && !FollowsRedirectToPlainHttp) {
        rewind();
        throw ENetHTTPClientException(kInsecureRedirect);
      }
      current = std::move(next);
      const auto known = answered_at(current.WithoutCredentials());
      auth = known != answered.end() && current.HasCredentials() ? known->second : AuthScheme::kNone;
      rewind();
      continue;
    }
    if (answer.status == 401 && current.HasCredentials()) {
      std::string address = current.WithoutCredentials();
      const AuthScheme offered = StrongestScheme(OfferedSchemes(answer), [this](AuthScheme scheme) {
        return transport_->CanLogOnWithPassword(scheme);
      });
      if (offered != AuthScheme::kNone && answered_at(address) == answered.end()) {
        answered.emplace_back(std::move(address), offered);
        auth = offered;
        rewind();
        continue;
      }
    }
    break;
  }
  // Reached only with a result: a failed operation has thrown and stores none of its cookies.
  const std::int64_t now = SecondsNow();
  for (const PendingCookie& cookie : pending_cookies)
    cookies_.Store(cookie.set_cookie, cookie.host, cookie.path, cookie.secure, now);
  return std::make_shared<THTTPResponse>(answer.status, ReportedContentLength(answer));
}

}  // namespace update
