// See set_aside.h.
#include "update/install/set_aside.h"

#include <optional>
#include <string>
#include <vector>

#include "update/exceptions.h"
#include "update/install/commit_journal.h"
#include "update/install/temp_name.h"
#include "update/platform/file_io.h"
#include "update/platform/platform.h"

namespace update {
namespace {

constexpr std::string_view kAsideInfix = ".set-aside-";

std::string_view NameOf(const std::u8string& text) {
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// The set-aside entries of root of one kind.
std::vector<std::filesystem::path> SetAsideIn(const std::filesystem::path& root, platform::PathKind kind) {
  std::vector<std::filesystem::path> found;
  for (const auto& name : platform::TryListDirectory(root)) {
    const auto path = (root / name).lexically_normal();
    if (IsSetAsideName(NameOf(name.u8string())) && platform::StatusOf(path).kind == kind)
      found.push_back(path);
  }
  return found;
}

// A folder set aside before, never through a link; what cannot be removed stays.
void RemoveTree(const std::filesystem::path& folder) {
  for (const auto& name : platform::TryListDirectory(folder)) {
    const auto path = (folder / name).lexically_normal();
    if (platform::StatusOf(path).kind == platform::PathKind::kDirectory) {
      RemoveTree(path);
    } else {
      platform::TryRemoveFile(path);
    }
  }
  platform::TryRemoveDirectory(folder);
}

// The folder to move into: one a run cut short left without its journal, or a new one.
std::filesystem::path OpenFolder(const std::filesystem::path& root) {
  for (const auto& folder : SetAsideIn(root, platform::PathKind::kDirectory)) {
    if (platform::StatusOf(folder / kJournalName).kind == platform::PathKind::kNone) return folder;
  }
  while (true) {
    const auto folder = root / (std::string(kJournalName) + std::string(kAsideInfix) + RandomLetters());
    switch (platform::TryCreateDirectory(folder)) {
      case platform::MadeDirectory::kMade:
        return folder;
      case platform::MadeDirectory::kExisted:
        continue;
      case platform::MadeDirectory::kFailed:
        // Never shown: the failure that called for the folder is.
        throw EFCreateError(FullPath(folder));
    }
  }
}

// Moves file (below root) to the same relative path below folder, making its directories there.
void MoveInto(const std::filesystem::path& root, const std::filesystem::path& folder,
              const std::filesystem::path& file) {
  const auto relative = file.lexically_relative(root);
  std::filesystem::path level = folder;
  for (const auto& part : relative.parent_path()) {
    level /= part;
    platform::TryCreateDirectory(level);
  }
  platform::Rename(file, (folder / relative).lexically_normal(), file);
}

}  // namespace

bool IsSetAsideName(std::string_view name) {
  return name.starts_with(std::string(kJournalName) + std::string(kAsideInfix));
}

bool IsCommitRecordName(std::string_view name) { return name.starts_with(kJournalName); }

bool SetAsideJournalsLeft(const std::filesystem::path& root) {
  return !SetAsideIn(root, platform::PathKind::kFile).empty();
}

std::filesystem::path SetAsideInterruptedCommit(const std::filesystem::path& root) {
  const auto older = SetAsideIn(root, platform::PathKind::kDirectory);
  const auto folder = OpenFolder(root);
  ForEachTempFileBelow(root, IsCommitRecordName,
                       [&](const std::filesystem::path& file) { MoveInto(root, folder, file); });
  for (const auto& journal : SetAsideIn(root, platform::PathKind::kFile)) MoveInto(root, folder, journal);
  if (platform::StatusOf(JournalPath(root)).kind != platform::PathKind::kNone) {
    MoveInto(root, folder, JournalPath(root));
  }
  for (const auto& folder_before : older) {
    if (folder_before != folder) RemoveTree(folder_before);
  }
  return folder;
}

}  // namespace update
