// See zip_entry_path.h.
#include "update/install/zip_entry_path.h"

#include <string>
#include <vector>

#include "update/exceptions.h"
#include "update/failure_texts.h"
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

// Windows drops a trailing '.' or ' ' from a name, and opens these names, with any extension, as
// devices: a package holding them would write elsewhere than it says.
bool IsRewrittenOnWindows(std::string_view level) {
  if (level.back() == '.' || level.back() == ' ') return true;
  const std::string stem = text::ToLower(level.substr(0, level.find('.')));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' &&
         stem[3] <= '9';
}

}  // namespace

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
      if (IsRewrittenOnWindows(level)) throw ENotSupportedException(kPathFormatNotSupported);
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
