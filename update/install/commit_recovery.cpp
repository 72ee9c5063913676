// See commit_recovery.h. Each step can be repeated: a recovery that is itself interrupted is
// completed by the next one. Going back stays the decision of a later recovery too: a line that
// could not be completed cannot be later, and a target put back holds its old content, which
// counts as new only where the two are the same.
#include "update/install/commit_recovery.h"

#include <set>
#include <string_view>
#include <vector>

#include "update/exceptions.h"
#include "update/install/commit_journal.h"
#include "update/install/made_directories.h"
#include "update/install/replacement.h"
#include "update/install/temp_name.h"
#include "update/platform/busy_retry.h"
#include "update/platform/file_io.h"
#include "update/platform/platform.h"

namespace update {
namespace {

// Where each line of the journal stands.
enum class Line {
  kStaged,     // its staged file holds the new content: it can be moved in
  kInstalled,  // its target holds the new content already
  kLost,       // neither: the new content is gone
};

std::vector<std::filesystem::path> DirectoriesOf(const std::vector<JournalEntry>& entries) {
  std::set<std::filesystem::path> directories;
  for (const auto& entry : entries) {
    // One someone removed holds nothing to wait for.
    const auto directory = DirectoryOf(entry.target);
    if (platform::StatusOf(directory).kind == platform::PathKind::kDirectory) directories.insert(directory);
  }
  return {directories.begin(), directories.end()};
}

// Each replacement waits for a busy file as the commit's does, within a limit for the whole way.
void Forward(const std::vector<JournalEntry>& entries, const std::vector<Line>& lines) {
  platform::BusyRetry retry;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (lines[i] == Line::kStaged) MoveIn(entries[i], retry);
  }
}

// Every target back to its old content, the last line first as the commit's own undo does.
void Back(const std::vector<JournalEntry>& entries) {
  platform::BusyRetry retry;
  for (std::size_t i = entries.size(); i-- > 0;) PutBack(entries[i], retry);
}

}  // namespace

void CompleteInterruptedCommit(const std::filesystem::path& root) {
  try {
    const auto entries = ReadJournal(root);
    if (!entries) return;
    std::vector<Line> lines;
    bool complete = true;
    for (const auto& entry : *entries) {
      const Line line = HoldsContent(entry.staged, entry.content)   ? Line::kStaged
                        : HoldsContent(entry.target, entry.content) ? Line::kInstalled
                                                                    : Line::kLost;
      complete = complete && line != Line::kLost;
      lines.push_back(line);
    }
    const auto directories = DirectoriesOf(*entries);
    if (complete) {
      try {
        Forward(*entries, lines);
      } catch (const Exception&) {
        // A move refused: that line cannot be completed either.
        Back(*entries);
        platform::Flush(directories);
        TryRemoveJournal(root);
        throw;
      }
    } else {
      Back(*entries);
    }
    platform::Flush(directories);
    // Forward, the directories the commit made are the product's; back, the sweep removes them.
    if (complete) ForgetMadeDirectories(root);
    TryRemoveJournal(root);
    // Every target holds its new content now, or its old one where the backup went back: what is
    // left of a backup is a second name of the target, or nothing.
    if (complete) {
      for (const auto& entry : *entries) {
        if (!entry.backup.empty()) platform::TryRemoveFile(entry.backup);
      }
    }
  } catch (const Exception&) {
    // Shown once: the next run finds no journal and goes on.
    if (platform::StatusOf(JournalPath(root)).kind != platform::PathKind::kNone) TrySetJournalAside(root);
    throw;
  }
}

void RemoveLeftovers(const std::filesystem::path& root) {
  const std::set<std::filesystem::path> kept = FilesOfSetAsideJournals(root);
  std::vector<std::filesystem::path> directories = {root};
  while (!directories.empty()) {
    const std::filesystem::path directory = std::move(directories.back());
    directories.pop_back();
    for (const auto& name : platform::TryListDirectory(directory)) {
      const auto path = (directory / name).lexically_normal();
      const platform::PathKind kind = platform::StatusOf(path).kind;
      // A link to a directory is no directory here: nothing behind a link is looked at.
      if (kind == platform::PathKind::kDirectory) {
        directories.push_back(path);
        continue;
      }
      const std::u8string text = name.u8string();
      if (IsTempName(std::string_view(reinterpret_cast<const char*>(text.data()), text.size())) &&
          !kept.contains(path)) {
        platform::TryRemoveFile(path);
      }
    }
  }
  // Emptied of staged files and backups only now.
  RemoveEmptyMadeDirectories(root);
}

}  // namespace update
