// See commit_recovery.h. Each step can be repeated: a recovery that is itself interrupted is
// completed by the next one.
#include "update/install/commit_recovery.h"

#include <vector>

#include "update/install/commit_journal.h"
#include "update/platform/file_io.h"
#include "update/platform/platform.h"

namespace update {

void CompleteInterruptedCommit(const std::filesystem::path& root) {
  const auto entries = ReadJournal(root);
  if (!entries) return;
  std::vector<std::filesystem::path> moved_in;
  for (const auto& entry : *entries) {
    // A staged file that is gone was moved in before the interruption.
    if (platform::StatusOf(entry.staged).kind != platform::PathKind::kFile) continue;
    platform::Rename(entry.staged, entry.target, entry.target);
    moved_in.push_back(DirectoryOf(entry.target));
  }
  platform::Flush(moved_in);
  TryRemoveJournal(root);
  for (const auto& entry : *entries) {
    if (!entry.backup.empty()) platform::TryRemoveFile(entry.backup);
  }
}

}  // namespace update
