// The HTTP transport over the Windows HTTP services (WinHTTP) in synchronous mode. Its blocking
// calls run on a worker thread while the caller's thread calls the idle hook; the sink is only
// ever called on the caller's thread. Windows build only.
#pragma once

#include <memory>

#include "update/http/http_transport.h"

namespace update {

class WinHttpTransport : public HttpTransport {
 public:
  // Opens the session with the machine's static proxy configuration (none when
  // settings.bypass_proxy). Throws ENetHTTPClientException kNoSessionHandle when
  // WinHTTP refuses. settings.ca_file is not used: WinHTTP trusts the system's store only.
  explicit WinHttpTransport(TransportSettings settings = {});
  ~WinHttpTransport() override;
  WinHttpTransport(const WinHttpTransport&) = delete;
  WinHttpTransport& operator=(const WinHttpTransport&) = delete;

  ExchangeEnd Exchange(const TransportRequest& request, TransportSink& sink) override;
  bool CanLogOnWithPassword(AuthScheme scheme) const override;

 private:
  struct Session;
  TransportSettings settings_;
  std::unique_ptr<Session> session_;
};

}  // namespace update
