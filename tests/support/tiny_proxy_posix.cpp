// See tiny_proxy.h. tinyproxy takes a fixed port from its configuration: a free one is picked
// first, and the start is tried again should another program take it in between.
#include "tests/support/tiny_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/closed_port.h"

namespace testing_support {
namespace {

// Runs tinyproxy on a loopback port for one test. The constructor calls Start up to three times;
// each call picks a port, writes the configuration, launches the program and polls Accepts until a
// connection succeeds. Url and Log then work from port_ and the log file in work_.
bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

TinyProxy::TinyProxy(LogOn log_on) {
  for (int attempt = 0; attempt < 3; ++attempt)
    if (Start(log_on)) return;
  throw std::runtime_error("tinyproxy did not start: " + Log());
}

// Members go in reverse order: process_ ends the proxy before work_ removes the directory it runs
// in.
TinyProxy::~TinyProxy() = default;

bool TinyProxy::Start(LogOn log_on) {
  port_ = ClosedPort();
  const auto config = work_.path() / "tinyproxy.conf";
  {
    // The inner scope closes the stream, so the whole configuration is on disk before the proxy
    // reads it.
    std::ofstream out(config);
    out << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
        << "LogFile \"" << (work_.path() / "tinyproxy.log").string() << "\"\nLogLevel Info\n";
    if (log_on == LogOn::kRequired) out << "BasicAuth proxyuser proxypass\n";
  }
  // With -d tinyproxy stays in the foreground, so the pid held by process_ is the proxy itself.
  process_ = std::make_unique<ProgramProcess>(
      std::vector<std::string>{TINYPROXY_EXECUTABLE, "-d", "-c", config.string()}, work_.path(),
      std::vector<std::string>{});
  // At most 250 waits of 20 ms, about 5 seconds. WaitFor holding any value, even exit code 0,
  // means the proxy has ended.
  for (int wait = 0; wait < 250; ++wait) {
    if (Accepts(port_)) return true;
    if (process_->WaitFor(std::chrono::milliseconds(20))) break;  // it ended: the port was taken
  }
  // Kills and reaps a proxy that still runs but never accepted, before the next attempt.
  process_.reset();
  return false;
}

std::string TinyProxy::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Gives an empty text when the log file does not exist yet.
std::string TinyProxy::Log() const {
  std::ifstream log(work_.path() / "tinyproxy.log");
  return {std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support
