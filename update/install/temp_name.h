// Names of the installation's temporary files (staged files, backups of replaced files, the
// journal's first copy): fixed around 8 random letters, so a later run can tell what was left.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace update {

inline constexpr char kTempPrefix[] = ".kelvor-unpack-";
inline constexpr char kTempSuffix[] = ".tmp";

bool IsTempName(std::string_view file_name);

// 8 random letters and digits, the part that makes a name the installation gives unique.
std::string RandomLetters();

// The temporary files anywhere below root, as root / relative path: never behind a link (one named
// like them counts itself) and never inside a folder whose name skip_folder accepts.
std::vector<std::filesystem::path> TempFilesBelow(const std::filesystem::path& root,
                                                  bool (*skip_folder)(std::string_view name));

// A temporary name in directory that nothing uses yet.
std::filesystem::path FreeTempName(const std::filesystem::path& directory);

}  // namespace update
