// Unpacking a ZIP package into a directory, all or nothing: every entry is checked before
// anything is written, and files replace their targets only when all of them decoded completely.
#pragma once

#include <filesystem>

namespace update::zip {

// Completes first what an interrupted commit left in target. Throws the first failure's Exception;
// the target directory is then left as it was, or, when even putting files back failed, with a
// journal the next run completes.
void ExtractZipFile(const std::filesystem::path& archive, const std::filesystem::path& target);

}  // namespace update::zip
