// The HTTP client the update run talks to (the window's NetHTTPClient1): HEAD and GET with the
// client's own rules for redirects, cookies and receive-data events, above a one-exchange
// transport (transport_curl.cpp or transport_win32.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "update/http/cookie_store.h"
#include "update/http/http_transport.h"
#include "update/memory_stream.h"

namespace update {

class IHTTPResponse {
 public:
  virtual ~IHTTPResponse() = default;
  // Status of the operation's final answer.
  virtual int StatusCode() const = 0;
  // The final answer's Content-Length (content_length.h); 0 when absent or not a usable number.
  virtual std::int64_t ContentLength() const = 0;
};
using HTTPResponsePtr = std::shared_ptr<const IHTTPResponse>;

// Raised during Get for an answer below 300: once with AReadCount 0 before any byte, then after
// each block. AContentLength is -1 when no length (or 0) was announced. Setting Abort stops
// reading without an error.
using TReceiveDataEvent = std::function<void(const void* Sender, std::int64_t AContentLength,
                                             std::int64_t AReadCount, bool& Abort)>;

class TNetHTTPClient {
 public:
  static constexpr char kUserAgent[] = "Embarcadero URI Client/1.0";
  static constexpr int kMaxRedirects = 5;

  // Over the build's production transport (http_client_curl.cpp: curl with the system trust
  // store, 60 s to connect, 30 s stall limit).
  TNetHTTPClient();
  explicit TNetHTTPClient(std::unique_ptr<HttpTransport> transport);
  ~TNetHTTPClient();
  TNetHTTPClient(const TNetHTTPClient&) = delete;
  TNetHTTPClient& operator=(const TNetHTTPClient&) = delete;

  // Both throw an Exception with the failure's text and hand back no response on failure.
  // Starting one from an event handler or the idle hook while another runs throws
  // EInvalidOperation: the transport cannot run two exchanges on one connection at once. Get
  // refuses an answer whose Content-Length the stream could never hold after what it holds with
  // EOutOfMemory kOutOfMemory at the answer's head, before any of its body is read.
  HTTPResponsePtr Head(const std::string& url);
  HTTPResponsePtr Get(const std::string& url, TMemoryStream& stream);

  TReceiveDataEvent OnReceiveData;
  // Called at least every 100 ms while an operation waits (connecting, the answer head, the next
  // block), so the window can paint and take input. It must not start another operation. An
  // exception it throws ends the operation at once and passes to the caller unchanged.
  std::function<void()> OnIdle;
  // Whether a redirect from an https address to a plain http one is followed. Off unless the
  // build carries a publisher key: without one nothing vouches for a package that came in clear
  // text, and the operation fails with kInsecureRedirect instead.
  bool FollowsRedirectToPlainHttp;

 private:
  // One operation: the request loop of HEAD (stream null) or GET.
  HTTPResponsePtr Execute(const std::string& url, TMemoryStream* stream);

  std::unique_ptr<HttpTransport> transport_;
  TCookieStore cookies_;
  bool busy_ = false;
};

}  // namespace update
