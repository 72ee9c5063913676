// See raw_answer_server.h. The destructor shuts the listening socket down, which ends accept().
#include "tests/support/raw_answer_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace testing_support {
namespace {

// Reads the request head so the client never sees its request refused mid-send.
void ReadRequestHead(int connection) {
  std::string request;
  char buffer[4096];
  // Searches all the text so far, because the blank line that ends the head can be split between
  // two recv calls.
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
}

void SendAll(int connection, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    // send may take only part of the bytes, hence the offset. MSG_NOSIGNAL turns a client that has
    // gone into an error return, where SIGPIPE would end the test process.
    const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

RawAnswerServer::RawAnswerServer(std::string answer) : answer_(std::move(answer)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, which lets bind pick a free one; getsockname then writes the chosen port
  // back into address.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The destructor does not run when the constructor throws, so the socket is closed here.
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("cannot start the raw answer server");
  }
  port_ = ntohs(address.sin_port);
  // Started last, when listener_ and answer_ are ready for Serve to use.
  thread_ = std::thread([this] { Serve(); });
}

RawAnswerServer::~RawAnswerServer() {
  ::shutdown(listener_, SHUT_RDWR);
  // Joining before the close keeps Serve from calling accept4 on a descriptor number that has been
  // closed and perhaps reused.
  thread_.join();
  ::close(listener_);
}

std::string RawAnswerServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void RawAnswerServer::SetAnswer(std::string answer) {
  const std::lock_guard lock(mutex_);
  answer_ = std::move(answer);
}

// Returns a copy, so the mutex is free again before the bytes are sent and a slow client does not
// hold up SetAnswer.
std::string RawAnswerServer::Answer() {
  const std::lock_guard lock(mutex_);
  return answer_;
}

void RawAnswerServer::Serve() {
  for (;;) {
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      // A signal or a client that gave up before being accepted concerns one call only, so the
      // loop goes on; other errors end the thread.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // shut down
    }
    ReadRequestHead(connection);
    SendAll(connection, Answer());
    ::shutdown(connection, SHUT_WR);
    ::close(connection);
  }
}

}  // namespace testing_support
