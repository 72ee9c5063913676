// Names of the installation's temporary files (staged files, backups of replaced files, the
// journal's first copy): fixed around 8 random letters, so a later run can tell what was left.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace update {

inline constexpr char kTempPrefix[] = ".kelvor-unpack-";
inline constexpr char kTempSuffix[] = ".tmp";

bool IsTempName(std::string_view file_name);

// 8 random letters and digits, the part that makes a name the installation gives unique.
std::string RandomLetters();

// Calls visit for each temporary file anywhere below root, as root / relative path, as the walk
// meets it (a directory is listed only once the files met before it are dealt with): never behind a
// link (one named like them counts itself) and never inside a folder whose name skip_folder accepts.
void ForEachTempFileBelow(const std::filesystem::path& root, bool (*skip_folder)(std::string_view name),
                          const std::function<void(const std::filesystem::path&)>& visit);

// A temporary name in directory that nothing uses yet.
std::filesystem::path FreeTempName(const std::filesystem::path& directory);

}  // namespace update
