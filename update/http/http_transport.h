// One HTTP exchange (a request and its answer) as the client sees it. The client's own rules for
// redirects, authentication, cookies and events sit above this seam, so another transport (the
// system's HTTP services on Windows) can take curl's place.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace update {

// Log-on schemes, weakest first.
enum class AuthScheme { kNone, kBasic, kDigest, kNtlm, kNegotiate };

struct TransportRequest {
  bool head = false;  // HEAD reads no body; otherwise GET
  std::string url;    // absolute, without user information or fragment
  std::string user_agent;
  std::string cookie;  // the Cookie header's value; empty sends none
  AuthScheme auth = AuthScheme::kNone;
  std::string user;
  std::string password;
};

struct AnswerHead {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as received
};

// Receives one exchange's answer. Any of these may throw: the transport ends the exchange at once
// and rethrows the exception unchanged once the transport is out of its own code.
class TransportSink {
 public:
  virtual ~TransportSink() = default;
  // Each answer head as it completes (a transport may see more than one, e.g. while
  // authenticating). Returns false to stop the exchange quietly.
  virtual bool OnHead(const AnswerHead& head) = 0;
  // A piece of the body, transfer coding removed, in the order received.
  virtual void OnBody(const char* data, std::size_t size) = 0;
  // Ends a block: the pieces handed over since the last block are what the transport had ready
  // (at most about its receive buffer's worth). Returns false to stop the exchange quietly.
  virtual bool OnBlockEnd() = 0;
  // Called while waiting, at least every 100 ms.
  virtual void OnIdle() = 0;
};

enum class ExchangeEnd { kComplete, kStopped };

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Runs one exchange. Failures throw an Exception with the client's failure text.
  virtual ExchangeEnd Exchange(const TransportRequest& request, TransportSink& sink) = 0;
  // Whether the transport can log on with scheme given nothing but a user name and password (the
  // address's); the client answers a 401 only with a scheme it can.
  virtual bool CanLogOnWithPassword(AuthScheme scheme) const = 0;
};

// Settings production code leaves at their defaults; tests point them at a test CA and shorten
// the time-outs.
struct TransportSettings {
  std::string ca_file;  // empty: the system's trust store
  std::chrono::seconds connect_timeout{60};
  std::chrono::seconds stall_timeout{30};  // no byte for this long after the request ends the exchange
  bool bypass_proxy = false;
};

}  // namespace update
