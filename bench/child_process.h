// Running a reference program (or another copy of a benchmark) as a child process and taking its
// wall time, exit status, peak resident memory and standard output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ChildResult {
  int exit_code = -1;         // -1 when the child did not exit normally
  std::int64_t start_ns = 0;  // CLOCK_MONOTONIC just before the fork
  double seconds = 0;         // from just before the fork to its exit being collected
  double cpu_seconds = 0;     // the child's user and system time
  long max_rss_kib = 0;       // the child's peak resident set (its largest waited-for descendant's
                              // when that is larger)
  bool timed_out = false;     // killed when its time ran out
  std::string output;         // its standard output
};

// Runs argv[0] (looked up on PATH) in directory cwd (empty: ours), with extra "NAME=value" entries
// added to the environment. Standard error passes through. A child still running after
// timeout_seconds (0: no limit) is killed with its process group (it gets one of its own when it
// has a limit). Throws std::runtime_error when the child cannot be
// started.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd = {},
                     const std::vector<std::string>& extra_env = {}, double timeout_seconds = 0);

// CLOCK_MONOTONIC in nanoseconds: comparable between processes on this machine.
std::int64_t MonotonicNs();

}  // namespace bench
