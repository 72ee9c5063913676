// Debian's tinyproxy on 127.0.0.1 for one test, started with a configuration written at test time
// and stopped afterwards: a plain forwarding proxy (CONNECT included), or one that demands a log-on
// and so answers 407 to every request without one.
#pragma once

#include <memory>
#include <string>

#include "tests/support/program_process.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

class TinyProxy {
 public:
  enum class LogOn { kNotRequired, kRequired };

  explicit TinyProxy(LogOn log_on = LogOn::kNotRequired);
  ~TinyProxy();
  TinyProxy(const TinyProxy&) = delete;
  TinyProxy& operator=(const TinyProxy&) = delete;

  // http://127.0.0.1:port, as a proxy variable names it.
  std::string Url() const;
  // What it has logged so far, the requests it took among it.
  std::string Log() const;

 private:
  bool Start(LogOn log_on);

  TempDir work_;
  int port_ = 0;
  std::unique_ptr<ProgramProcess> process_;
};

}  // namespace testing_support
