// Standard error on Windows: the handle the starter passed, which a window program only has when
// its starter redirected it; see standard_error.h.
#include <windows.h>

#include "update/platform/standard_error.h"

namespace update::platform {

void WriteStandardError(const std::string& text) {
  HANDLE stream = ::GetStdHandle(STD_ERROR_HANDLE);
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;
  const char* next = text.data();
  DWORD left = static_cast<DWORD>(text.size());
  while (left > 0) {
    DWORD written = 0;
    if (!::WriteFile(stream, next, left, &written, nullptr) || written == 0) return;
    next += written;
    left -= written;
  }
}

// A window program's standard handles are only what its starter passed; none is taken by a file the
// program opens.
void KeepStandardStreamsOpen() {}

}  // namespace update::platform
