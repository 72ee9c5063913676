// Unpacking a ZIP package into a directory, all or nothing: every entry is checked before
// anything is written, and files replace their targets only when all of them decoded completely.
#pragma once

#include <filesystem>
#include <string>

namespace update::zip {

// Completes first what an interrupted commit left in target. Throws the first failure's Exception;
// the target directory is then left as it was, or, when even putting files back failed, with a
// journal the next run completes.
void ExtractZipFile(const std::filesystem::path& archive, const std::filesystem::path& target);

// The message for an entry whose data does not match its CRC-32.
std::string CrcMismatchMessage(const std::string& entry_name);

}  // namespace update::zip
