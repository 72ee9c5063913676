// See directory_link.h.
#include <cerrno>
#include <system_error>

#include "tests/support/directory_link.h"
#include "update/platform/platform.h"

namespace testing_support {

bool MakeDirectoryLink(const std::filesystem::path& link, const std::filesystem::path& target) {
  std::error_code error;
  std::filesystem::create_directory_symlink(target, link, error);
  return !error;
}

void RemoveDirectoryLink(const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::remove(link, error);
}

// A level opened without following a link, as a directory, refuses one as no directory.
std::string LinkedLevelText() { return update::platform::SystemErrorText(ENOTDIR); }

}  // namespace testing_support
