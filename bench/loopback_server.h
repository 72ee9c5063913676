// A tiny HTTP/1.1 server on 127.0.0.1 (port chosen by the OS) that answers every GET and HEAD with
// 200 and a body of a fixed size, keeping connections alive. It writes from one pre-filled block so
// that it costs as little as possible and both downloaders face the same sender.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class LoopbackServer {
 public:
  explicit LoopbackServer(std::int64_t body_size);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // http://127.0.0.1:port/
  std::string BaseUrl() const;

 private:
  void Accept();
  void Serve(int connection);

  std::int64_t body_size_;
  std::vector<char> block_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<std::thread> servers_;
};

}  // namespace bench
