// The HTTP transport over libcurl: one easy handle driven by a private multi handle, so the
// client's idle hook runs every 40 ms while curl waits (curl_easy_perform waits up to a second).
#pragma once

#include <memory>

#include "update/http/http_transport.h"

namespace update {

class CurlTransport : public HttpTransport {
 public:
  // Starts nothing: libcurl is loaded (curl_library_curl.h) and curl and its TLS library start
  // with the first exchange, so that the window paints without waiting for them. That exchange
  // throws ENetHTTPClientException kNoSessionHandle when curl cannot be loaded or started.
  explicit CurlTransport(TransportSettings settings = {});
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  ExchangeEnd Exchange(const TransportRequest& request, TransportSink& sink) override;
  bool CanLogOnWithPassword(AuthScheme scheme) const override;

 private:
  struct Handles;
  Handles& Started();

  TransportSettings settings_;
  std::unique_ptr<Handles> handles_;
};

}  // namespace update
