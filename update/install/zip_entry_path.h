// Where an entry may be written: its name checked for characters no file name may hold, and
// confined to the target directory with both "/" and "\" separating levels.
#pragma once

#include <filesystem>
#include <set>
#include <string_view>

namespace update::zip {

// A directory's full path must stay below this many characters.
inline constexpr std::size_t kMaxDirectoryPath = 248;

struct EntryPath {
  std::filesystem::path relative;  // inside the target directory; "." for the directory itself
  bool is_directory = false;       // the name ended with a separator
};

// Throws EArgumentException kInvalidCharacters for U+0000..U+001F, '"', '<', '>' or '|', and
// ENotSupportedException kPathFormatNotSupported for ':' anywhere, a leading separator, ".."
// levels that leave the target directory, a level Windows would rewrite or open as a device (one
// ending in '.' or ' ', or named CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9, LPT1-9 or COM/LPT
// with a superscript 1-3 before its first '.' and any spaces there), or a level named like a file
// of the commit (the journal, the lock, the release record, the record of made directories, a staged
// file or a backup), in any case. Levels that leave and re-enter are resolved away.
EntryPath ConfineEntryPath(std::string_view name);

// Whether one level of a path is named like a file of the commit (see ConfineEntryPath), which an
// installed folder holds beside the product's own files.
bool IsCommitName(std::string_view level);

// Throws ENotSupportedException kPathFormatNotSupported when a level of directory (relative to
// target) is a symbolic link or a junction: the installation writes, sweeps and removes only
// inside the target directory itself, never where a link leads. Levels already found plain are
// kept in checked.
void RefuseLinkedLevels(const std::filesystem::path& target, const std::filesystem::path& directory,
                        std::set<std::filesystem::path>& checked);

// Throws EPathTooLongException kPathTooLong when the directory's full path (resolved against the
// current directory) has kMaxDirectoryPath characters or more.
void CheckDirectoryLength(const std::filesystem::path& directory);

}  // namespace update::zip
