// Runs a piece of a test in a forked child, so a crash or a hang is reported as a result instead
// of taking the test program down, and process-wide settings (resource limits, mounts) stay there.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace testing_support {

struct ChildOutcome {
  bool finished = false;  // body returned and the child exited with 0
  std::string output;     // what body returned, or why the child did not finish
};

// Runs body in a child process and hands back its text. A child that throws, crashes or outlives
// timeout (it is then killed) gives finished == false and a description in output.
ChildOutcome RunInChild(const std::function<std::string()>& body, std::chrono::seconds timeout);

}  // namespace testing_support
