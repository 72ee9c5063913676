// See test_http_server.h. Starts the server as a child process (POSIX).
#include "tests/support/test_http_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace testing_support {

// Runs the Python server as a child whose standard output is a pipe. The constructor blocks until
// the first line arrives and lets ReadAnnouncement take the ports and CA file from it; the
// destructor ends the child through pid_ and reaps it.
TestHttpServer::TestHttpServer() {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  const std::string script = std::string(TESTS_SOURCE_DIR) + "/support/http_test_server.py";
  const std::string work = work_.path().string();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    execl(PYTHON3_EXECUTABLE, PYTHON3_EXECUTABLE, script.c_str(), work.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end open, read would never see the end of file if the child died
  // before its newline.
  close(pipe_ends[1]);
  std::string line;
  char c;
  while (read(pipe_ends[0], &c, 1) == 1 && c != '\n') line += c;
  close(pipe_ends[0]);

  if (!ReadAnnouncement(line)) {
    // A throwing constructor gets no destructor call, so the child is ended and reaped here.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("test server did not start: " + line);
  }
}

TestHttpServer::~TestHttpServer() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace testing_support
