// The HTTP client's production transport where curl is: CurlTransport with its default settings.
#include <memory>

#include "update/http/transport_curl.h"
#include "update/http/http_client.h"

namespace update {

TNetHTTPClient::TNetHTTPClient() : TNetHTTPClient(std::make_unique<CurlTransport>()) {}

}  // namespace update
