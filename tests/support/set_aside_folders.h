// The folders a commit that could not be completed was set aside in, as tests look for them.
#pragma once

#include <filesystem>
#include <vector>

namespace testing_support {

// The set-aside folders directly in dir, by name.
std::vector<std::filesystem::path> SetAsideFolders(const std::filesystem::path& dir);

}  // namespace testing_support
