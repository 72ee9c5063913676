// The local package server (scripts/package_server.py) for a test: started on 127.0.0.1 with a
// port the system chooses, stopped when the object goes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/program_process.h"

namespace testing_support {

class PackageServer {
 public:
  // options: the script's own, e.g. {"--pace", "2", "--chunks", "20"}.
  PackageServer(const std::filesystem::path& package, const std::filesystem::path& work_dir,
                const std::vector<std::string>& options = {});
  ~PackageServer();
  // The base address to put in sys.ini; ends in "/".
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  std::unique_ptr<ProgramProcess> process_;
  int port_ = 0;
};

}  // namespace testing_support
