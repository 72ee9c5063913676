// A loopback server (127.0.0.1, a port the system picks) that answers every request with the same
// raw bytes and closes the connection, for answers no well-behaved server would send. Also used
// by the answer fuzz target.
#pragma once

#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

class RawAnswerServer {
 public:
  explicit RawAnswerServer(std::string answer = {});
  ~RawAnswerServer();
  RawAnswerServer(const RawAnswerServer&) = delete;
  RawAnswerServer& operator=(const RawAnswerServer&) = delete;

  int Port() const { return port_; }
  // http://127.0.0.1:port + path
  std::string Url(const std::string& path) const;
  void SetAnswer(std::string answer);

 private:
  void Serve();
  std::string Answer();

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string answer_;
  std::thread thread_;
};

}  // namespace testing_support
