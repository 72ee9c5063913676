// The build's HTTP transport for the client's tests, and what those tests expect of it where the
// transports differ: the request head's layout and the texts built from transport error numbers.
#pragma once

#include <memory>
#include <string>

#include "update/http/http_transport.h"

namespace testing_support {

std::unique_ptr<update::HttpTransport> MakeTestTransport(const update::TransportSettings& settings);

struct TransportExpectations {
  std::string partial_body;  // a body shorter than its Content-Length
  std::string stalled_body;  // no byte within the stall limit after the head
  // Whether a bad server certificate or a demand for a client certificate is named as such
  // (wine reports both as a failed handshake, the unknown error).
  bool names_certificate_problems = true;
  // Whether a chunked body that ends without its last chunk fails the download.
  bool detects_missing_last_chunk = true;
  // Whether the transport can log on with Negotiate given only a user name and password.
  bool negotiates_with_password = false;
  // The exact request head sent for request_line (no line end) to host ("name:port").
  std::string (*request_head)(const std::string& request_line, const std::string& host,
                              const std::string& user_agent) = nullptr;
};

const TransportExpectations& ExpectedOfTransport();

}  // namespace testing_support
