// See zip_entry_path.h.
#include "update/install/zip_entry_path.h"

#include <string>
#include <vector>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/commit_journal.h"
#include "update/install/install_lock.h"
#include "update/install/made_directories.h"
#include "update/install/release_record.h"
#include "update/install/temp_name.h"
#include "update/platform/file_io.h"
#include "update/platform/platform.h"
#include "update/text/ascii.h"
#include "update/text/utf8.h"

namespace update::zip {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsInvalidCharacter(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '<' || c == '>' || c == '|';
}

// Windows reads a device in the name before the first '.', its trailing spaces dropped ("con .txt"
// is the console), with any extension: CON, PRN, AUX, NUL, CONIN$, CONOUT$, and COM and LPT with a
// digit 1-9 or a superscript 1-3 (Windows' code pages hold those).
bool IsDeviceName(std::string_view level) {
  std::string_view stem = level.substr(0, level.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string lower = text::ToLower(stem);
  if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul" || lower == "conin$" ||
      lower == "conout$") {
    return true;
  }
  if (!lower.starts_with("com") && !lower.starts_with("lpt")) return false;
  const std::string_view number = std::string_view(lower).substr(3);
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Windows drops a trailing '.' or ' ' from a name, and opens device names as devices: a package
// holding them would write elsewhere than it says.
bool IsRewrittenOnWindows(std::string_view level) {
  return level.back() == '.' || level.back() == ' ' || IsDeviceName(level);
}

}  // namespace

// The names the commit itself gives files, in any case (Windows' names ignore it): a package file
// under one of them would stand in for the journal, the lock, the release record, the record of made
// directories or a staged file while the commit runs.
bool IsCommitName(std::string_view level) {
  const std::string lower = text::ToLower(level);
  return lower.starts_with(kJournalName) || lower == kLockFileName || lower == kReleaseRecordName ||
         lower == kMadeDirectoriesName || (lower.starts_with(kTempPrefix) && lower.ends_with(kTempSuffix));
}

EntryPath ConfineEntryPath(std::string_view name) {
  for (const char c : name) {
    if (IsInvalidCharacter(c)) throw EArgumentException(kInvalidCharacters);
  }
  if (name.find(':') != std::string_view::npos || (!name.empty() && IsSeparator(name.front()))) {
    throw ENotSupportedException(kPathFormatNotSupported);
  }
  std::vector<std::string_view> levels;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string_view level = name.substr(start, end - start);
    if (level == "..") {
      if (levels.empty()) throw ENotSupportedException(kPathFormatNotSupported);
      levels.pop_back();
    } else if (!level.empty() && level != ".") {
      if (IsRewrittenOnWindows(level) || IsCommitName(level))
        throw ENotSupportedException(kPathFormatNotSupported);
      levels.push_back(level);
    }
    start = end + 1;
  }
  EntryPath result{.relative = ".", .is_directory = !name.empty() && IsSeparator(name.back())};
  if (!levels.empty()) {
    result.relative.clear();
    for (const auto level : levels) result.relative /= Utf8Path(level);
  }
  return result;
}

void RefuseLinkedLevels(const std::filesystem::path& target, const std::filesystem::path& directory,
                        std::set<std::filesystem::path>& checked) {
  std::filesystem::path level = target;
  for (const auto& name : directory.lexically_relative(target)) {
    if (name == ".") continue;
    level /= name;
    if (checked.contains(level)) continue;
    if (platform::StatusOf(level).kind == platform::PathKind::kLink) {
      throw ENotSupportedException(kPathFormatNotSupported);
    }
    checked.insert(level);
  }
}

void CheckDirectoryLength(const std::filesystem::path& directory) {
  // Characters, not bytes: a UTF-8 sequence counts once.
  if (text::CountUtf8Characters(FullPath(directory)) >= kMaxDirectoryPath)
    throw EPathTooLongException(kPathTooLong);
}

}  // namespace update::zip
