// Standard error on POSIX systems; see standard_error.h.
#include <unistd.h>

#include <cerrno>

#include "update/platform/standard_error.h"

namespace update::platform {

void WriteStandardError(const std::string& text) {
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // closed or full: the line is lost, the run is not
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace update::platform
