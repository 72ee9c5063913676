// The outcome line's stream as a starter may leave it: a pipe whose reader has gone, or closed.
// Each case runs in a child process, since both change the process's standard streams.
#include "update/platform/standard_error.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace update::platform {
namespace {

// The child's exit status, or 128 + the signal that ended it.
int InChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) _exit(body());
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(StandardErrorTest, AReaderThatHasGoneLosesTheLineNotTheProcess) {
  const int status = InChild([] {
    int ends[2];
    if (::pipe(ends) != 0) return 10;
    ::close(ends[0]);
    ::dup2(ends[1], STDERR_FILENO);
    WriteStandardError("updater: nothing installed, status not 200: http://h/kelvor.zip 404\n");
    return 0;
  });
  EXPECT_EQ(status, 0) << "128 + 13 is a death by SIGPIPE";
}

TEST(StandardErrorTest, AClosedStreamIsNotTakenByTheNextFileOpened) {
  const int status = InChild([] {
    ::close(STDERR_FILENO);
    KeepStandardStreamsOpen();
    const int next = ::open("/dev/zero", O_RDONLY);
    return next == STDERR_FILENO ? 1 : 0;
  });
  EXPECT_EQ(status, 0) << "the line would go into whatever the program opened next";
}

}  // namespace
}  // namespace update::platform
