// Raw answer bytes from a server, read by the curl transport and its answer-head reader: a
// loopback server (127.0.0.1, a port the system picks) sends the input as the whole answer to
// every request and closes. Invariants: a head is handed on only for a final status (200 to 999),
// no header name or value carries a line break, and failures are Exceptions, never anything else.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz/scratch_dir.h"
#include "update/curl_transport.h"
#include "update/exceptions.h"
#include "update/http_client.h"

namespace {

// Answers every connection with the current answer bytes, one connection at a time.
class LoopbackServer {
 public:
  LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      fuzzing::Fail("cannot start the loopback server");
    port_ = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach();  // lives as long as the process
  }

  int port() const { return port_; }

  void SetAnswer(std::string answer) {
    const std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

 private:
  void Serve() {
    for (;;) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      ReadRequestHead(connection);
      std::string answer;
      {
        const std::lock_guard lock(mutex_);
        answer = answer_;
      }
      for (std::size_t sent = 0; sent < answer.size();) {
        const ssize_t n = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::shutdown(connection, SHUT_WR);
      ::close(connection);
    }
  }

  static void ReadRequestHead(int connection) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string answer_;
};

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
  bool OnBody(const char*, std::size_t) override { return true; }
  void OnIdle() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static LoopbackServer server;
  static update::CurlTransport transport(
      update::TransportSettings{{}, std::chrono::seconds(5), std::chrono::seconds(5), true});
  server.SetAnswer(std::string(reinterpret_cast<const char*>(data), size));
  update::TransportRequest request;
  request.head = size > 0 && (data[size - 1] & 1) != 0;
  request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/kelvor/kelvor.zip";
  request.user_agent = update::TNetHTTPClient::kUserAgent;
  CheckingSink sink;
  try {
    transport.Exchange(request, sink);
  } catch (const update::Exception&) {
  }
  return 0;
}
