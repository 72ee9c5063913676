// See test_transport.h: curl on Linux.
#include "tests/support/test_transport.h"

#include "update/http/transport_curl.h"

namespace testing_support {

// Supplies the curl side of the transport tests: MakeTestTransport builds the transport under
// test, and ExpectedOfTransport holds the texts and abilities its results are compared with.
std::unique_ptr<update::HttpTransport> MakeTestTransport(const update::TransportSettings& settings) {
  return std::make_unique<update::CurlTransport>(settings);
}

const TransportExpectations& ExpectedOfTransport() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const TransportExpectations expectations{
      .partial_body = "Error reading data: (18) Transferred a partial file",
      .stalled_body = "Error reading data: (28) Timeout was reached",
      .names_certificate_problems = true,
      .detects_missing_last_chunk = true,
      // GSS-API takes a Kerberos ticket, never a password.
      .negotiates_with_password = false,
      .request_head = [](const std::string& request_line, const std::string& host,
                         const std::string& user_agent) {
        // Host comes before User-Agent, and the empty line closes the head.
        return request_line + "\r\nHost: " + host + "\r\nUser-Agent: " + user_agent + "\r\n\r\n";
      }};
  return expectations;
}

}  // namespace testing_support
