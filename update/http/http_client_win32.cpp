// The Windows build's client runs over the system's HTTP services with the production settings
// (the system's trust store, 60 s to connect, 30 s stall limit, the machine's static proxy).
#include <memory>

#include "update/http/http_client.h"
#include "update/http/transport_win32.h"

namespace update {

TNetHTTPClient::TNetHTTPClient() : TNetHTTPClient(std::make_unique<WinHttpTransport>()) {}

}  // namespace update
