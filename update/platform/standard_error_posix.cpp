// Standard error on POSIX systems; see standard_error.h.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "update/platform/standard_error.h"

namespace update::platform {

namespace {

// SIGPIPE held back from this thread while it writes: a reader that has gone (a closed pipe) would
// otherwise end the process, product started or failure box unshown. One raised meanwhile is
// taken off before the mask is put back.
class HeldBrokenPipe {
 public:
  HeldBrokenPipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    // A SIGPIPE already pending from elsewhere is not this write's to take.
    was_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    ::pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~HeldBrokenPipe() {
    sigset_t pending;
    if (!was_pending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{};
      while (::sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  HeldBrokenPipe(const HeldBrokenPipe&) = delete;
  HeldBrokenPipe& operator=(const HeldBrokenPipe&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t before_{};
  bool was_pending_ = false;
};

}  // namespace

void WriteStandardError(const std::string& text) {
  const int saved_errno = errno;
  const HeldBrokenPipe held;
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // closed or full: the line is lost, the run is not
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  errno = saved_errno;
}

void KeepStandardStreamsOpen() {
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (::fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
      // The lowest free number is this one: the streams below it are open by now.
      if (::open("/dev/null", O_RDWR) != stream) return;
    }
  }
}

}  // namespace update::platform
