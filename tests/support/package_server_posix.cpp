// See package_server.h.
#include "tests/support/package_server.h"

#include <signal.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/wait_bound.h"

namespace testing_support {

PackageServer::PackageServer(const std::filesystem::path& package, const std::filesystem::path& work_dir,
                             const std::vector<std::string>& options) {
  const auto port_file = work_dir / "package-server.port";
  std::vector<std::string> argv = {
      PYTHON3_EXECUTABLE, std::string(TESTS_SOURCE_DIR) + "/../scripts/package_server.py", package.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  process_ = std::make_unique<ProgramProcess>(argv, work_dir, std::vector<std::string>{}, port_file);
  const auto end = std::chrono::steady_clock::now() + kWaitBound;
  // The system picks the port, so it is learnt by polling port_file, which may not exist or be
  // complete yet. A read without both the word PORT and a number resets port_ to 0 and is tried
  // again.
  while (port_ == 0 && std::chrono::steady_clock::now() < end) {
    std::ifstream in(port_file);
    std::string word;
    if (in >> word >> port_ && word == "PORT") break;
    port_ = 0;
    // A zero wait only asks whether the process has ended; if so, polling stops at once instead of
    // running to the bound.
    if (process_->WaitFor(std::chrono::milliseconds(0))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // After this throw the destructor body does not run; only the member process_ is destroyed.
  if (port_ == 0) throw std::runtime_error("the package server did not start");
}

PackageServer::~PackageServer() {
  // The signal precedes the wait, since the server is stopped by it; the wait gives it up to five
  // seconds before process_ is destroyed.
  process_->Signal(SIGTERM);
  process_->WaitFor(std::chrono::seconds(5));
}

}  // namespace testing_support
