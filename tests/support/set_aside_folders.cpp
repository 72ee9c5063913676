// See set_aside_folders.h.
#include "tests/support/set_aside_folders.h"

#include <algorithm>
#include <string>

#include "update/install/set_aside.h"

namespace testing_support {

// Lists the directories directly in dir whose names update::IsSetAsideName accepts. symlink_status
// keeps out links to directories, and the sort gives a fixed order where directory_iterator
// promises none. A dir that cannot be opened throws.
std::vector<std::filesystem::path> SetAsideFolders(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> folders;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (update::IsSetAsideName(entry.path().filename().string()) &&
        entry.symlink_status().type() == std::filesystem::file_type::directory) {
      folders.push_back(entry.path());
    }
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

}  // namespace testing_support
