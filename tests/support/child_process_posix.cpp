// See child_process.h.
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <stdexcept>

namespace testing_support {
namespace {

// write may take only part of the text, so the loop resumes at done. An error ends it silently,
// and the parent gets a shortened text.
void WriteAllTo(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

// Must not return, or the forked copy would go on running the test program. An exception becomes
// text and exit code 1, which RunInChild reports as finished == false.
[[noreturn]] void RunChild(const std::function<std::string()>& body, int out) {
  int code = 0;
  std::string text;
  try {
    text = body();
  } catch (const std::exception& failure) {
    text = std::string("child threw: ") + failure.what();
    code = 1;
  } catch (...) {
    text = "child threw a non-standard exception";
    code = 1;
  }
  WriteAllTo(out, text);
  ::close(out);
  ::_exit(code);  // no destructors of the parent's objects run twice
}

// Reads until the child closes its end or the deadline passes; false on timeout.
bool ReadUntilClosed(int in, std::chrono::steady_clock::time_point deadline, std::string& text) {
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{.fd = in, .events = POLLIN, .revents = 0};
    // A timed-out or interrupted poll just loops; the check of left decides whether time is up.
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    // 0 means that no write end is open any more; a read error counts as closed too.
    if (got <= 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

ChildOutcome RunInChild(const std::function<std::string()>& body, std::chrono::seconds timeout) {
  int ends[2];
  // Close-on-exec, so a program the run starts cannot hold the pipe open after the child ends.
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(ends[0]);
    RunChild(body, ends[1]);
  }
  ::close(ends[1]);
  ChildOutcome outcome;
  // The parent's own write end must be closed by now, or end of file would never come. Reading has
  // to precede waitpid: a child with more text than the pipe holds would block in write and never
  // exit.
  const bool closed = ReadUntilClosed(ends[0], std::chrono::steady_clock::now() + timeout, outcome.output);
  ::close(ends[0]);
  if (!closed) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Tested first because a child killed above also counts as signalled and would be reported as a
  // crash. Any partial output is replaced.
  if (!closed) {
    outcome.output = "child hung for more than " + std::to_string(timeout.count()) + " s";
  } else if (WIFSIGNALED(status)) {
    outcome.output = std::string("child crashed: ") + ::strsignal(WTERMSIG(status)) + "\n" + outcome.output;
  } else {
    outcome.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return outcome;
}

}  // namespace testing_support
