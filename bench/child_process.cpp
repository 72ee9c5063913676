// See child_process.h.
#include "bench/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace bench {

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

namespace {

// Waits until out has something to read or the deadline (0: none) has passed; false on the latter.
bool AwaitOutput(int out, std::int64_t deadline_ns) {
  for (;;) {
    int wait_ms = -1;
    if (deadline_ns != 0) {
      const std::int64_t left_ns = deadline_ns - MonotonicNs();
      if (left_ns <= 0) return false;
      wait_ms = static_cast<int>(std::min<std::int64_t>(left_ns / 1'000'000 + 1, 60'000));
    }
    pollfd ready{out, POLLIN, 0};
    const int got = ::poll(&ready, 1, wait_ms);
    if (got > 0) return true;
    if (got < 0 && errno != EINTR) return true;  // the read reports it
  }
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd,
                     const std::vector<std::string>& extra_env, double timeout_seconds) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Built before the fork: the child only calls async-signal-safe functions.
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  ChildResult result;
  result.start_ns = MonotonicNs();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A group of its own, so that a kill at the time limit reaches whatever the child started.
    if (timeout_seconds > 0) ::setpgid(0, 0);
    ::dup2(out[1], STDOUT_FILENO);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto& entry : extra_env) ::putenv(const_cast<char*>(entry.c_str()));
    ::execvp(args[0], args.data());
    _exit(127);
  }
  if (timeout_seconds > 0) ::setpgid(pid, pid);  // as the child does: whichever runs first
  ::close(out[1]);
  const std::int64_t deadline_ns =
      timeout_seconds > 0 ? result.start_ns + static_cast<std::int64_t>(timeout_seconds * 1e9) : 0;
  char buffer[4096];
  for (;;) {
    if (!result.timed_out && !AwaitOutput(out[0], deadline_ns)) {
      // Its output closes once it and what it started have ended: the kill makes that come.
      ::kill(-pid, SIGKILL);
      result.timed_out = true;
    }
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.seconds = static_cast<double>(MonotonicNs() - result.start_ns) / 1e9;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.max_rss_kib = usage.ru_maxrss;
  result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (result.exit_code == 127) throw std::runtime_error("cannot start " + argv[0]);
  return result;
}

}  // namespace bench
