// Starts a program for a test, with its own current directory and extra environment (replacing
// inherited variables of the same name), and lets the test signal it and wait for it with a time
// limit. The child is killed if still running when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class ProgramProcess {
 public:
  // stdout_file, stderr_file: where the child's standard output and error go (nullopt: inherited).
  ProgramProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                 const std::vector<std::string>& extra_env,
                 const std::optional<std::filesystem::path>& stdout_file = std::nullopt,
                 const std::optional<std::filesystem::path>& stderr_file = std::nullopt);
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal_number) const;
  // The exit code once the child has ended within limit (-1 when a signal ended it); nullopt if
  // it is still running.
  std::optional<int> WaitFor(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace testing_support
