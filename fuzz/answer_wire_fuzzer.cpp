// Raw answer bytes from a server, read by the curl transport and its answer-head reader: a
// loopback server (127.0.0.1, a port the system picks) sends the input as the whole answer to
// every request and closes. Invariants: a head is handed on only for a final status (200 to 999),
// no header name or value carries a line break, and failures are Exceptions, never anything else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/scratch_dir.h"
#include "tests/support/raw_answer_server.h"
#include "update/http/transport_curl.h"
#include "update/exceptions.h"
#include "update/http/http_client.h"

namespace {

class CheckingSink : public update::TransportSink {
 public:
  bool OnHead(const update::AnswerHead& head) override {
    if (head.status < 200 || head.status > 999)
      fuzzing::Fail("a head handed on with an interim or no status");
    for (const auto& [name, value] : head.headers) {
      if (name.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
        fuzzing::Fail("a header with a line break");
    }
    return true;
  }
  void OnBody(const char*, std::size_t) override {}
  bool OnBlockEnd() override { return true; }
  void OnIdle() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing_support::RawAnswerServer server;
  static update::CurlTransport transport(
      update::TransportSettings{{}, std::chrono::seconds(5), std::chrono::seconds(5), true});
  server.SetAnswer(std::string(reinterpret_cast<const char*>(data), size));
  update::TransportRequest request;
  request.head = size > 0 && (data[size - 1] & 1) != 0;
  request.url = server.Url("/kelvor/kelvor.zip");
  request.user_agent = update::TNetHTTPClient::kUserAgent;
  CheckingSink sink;
  try {
    transport.Exchange(request, sink);
  } catch (const update::Exception&) {
  }
  return 0;
}
