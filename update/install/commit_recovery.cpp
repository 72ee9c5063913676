// See commit_recovery.h. Each step can be repeated: a recovery that is itself interrupted is
// completed by the next one. Going back stays the decision of a later recovery too: a line that
// could not be completed cannot be later, and a target put back holds its old content, which
// counts as new only where the two are the same.
#include "update/install/commit_recovery.h"

#include <algorithm>
#include <exception>
#include <set>
#include <vector>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/commit_journal.h"
#include "update/install/made_directories.h"
#include "update/install/replacement.h"
#include "update/install/set_aside.h"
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
// A staged file is proved again right before its move: what it held when the lines were looked at
// counts for nothing if it has changed since. Whether every line is done; false when one staged
// file no longer holds its content.
bool Forward(const std::vector<JournalEntry>& entries, const std::vector<Line>& lines) {
  platform::BusyRetry retry;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (lines[i] != Line::kStaged) continue;
    if (!HoldsContent(entries[i].staged, entries[i].content)) return false;
    MoveIn(entries[i], retry);
  }
  return true;
}

// Every target back to its old content, the last line first as the commit's own undo does.
void Back(const std::vector<JournalEntry>& entries) {
  platform::BusyRetry retry;
  for (std::size_t i = entries.size(); i-- > 0;) PutBack(entries[i], retry);
}

// Where each line stands. A journal of the first format proves no staged file: it only goes back.
std::vector<Line> Survey(const std::vector<JournalEntry>& entries) {
  std::vector<Line> lines;
  for (const auto& entry : entries) {
    lines.push_back(!entry.content                              ? Line::kLost
                    : HoldsContent(entry.staged, entry.content) ? Line::kStaged
                    : HoldsContent(entry.target, entry.content) ? Line::kInstalled
                                                                : Line::kLost);
  }
  return lines;
}

// Completes the journal's entries forward when every line can be, back otherwise. Whether forward.
// A move forward refused is that line not completed either: its failure is handed back in refused,
// to be shown once the product is old again. A failure going back, or a name that cannot be looked
// at, is thrown: nothing is concluded, and the journal must stay.
bool Complete(const std::vector<JournalEntry>& entries, std::exception_ptr& refused) {
  const std::vector<Line> lines = Survey(entries);
  const bool whole = std::find(lines.begin(), lines.end(), Line::kLost) == lines.end();
  try {
    if (whole && Forward(entries, lines)) return true;
  } catch (const EFExamineError&) {
    throw;
  } catch (const Exception&) {
    refused = std::current_exception();
  }
  Back(entries);
  return false;
}

}  // namespace

bool InterruptedWorkLeft(const std::filesystem::path& root) {
  return JournalLeft(root) || SetAsideJournalsLeft(root) ||
         platform::StatusOf(root / kMadeDirectoriesName).kind != platform::PathKind::kNone || [&root] {
           bool found = false;
           ForEachTempFileBelow(root, IsCommitRecordName,
                                [&found](const std::filesystem::path&) { found = true; });
           return found;
         }();
}

void CompleteInterruptedCommit(const std::filesystem::path& root) {
  try {
    const auto entries = ReadJournal(root);
    if (!entries) return;
    const auto directories = DirectoriesOf(*entries);
    std::exception_ptr refused;
    const bool forward = Complete(*entries, refused);
    platform::Flush(directories);
    // Forward, the directories the commit made are the product's; back, the sweep removes them.
    if (forward) ForgetMadeDirectories(root);
    TryRemoveJournal(root);
    // Shown once, the product being old again: the next run finds no journal and goes on.
    if (refused) std::rethrow_exception(refused);
    // Every target holds its new content now, or its old one where the backup went back: what is
    // left of a backup is a second name of the target, or nothing.
    if (forward) {
      for (const auto& entry : *entries) {
        if (!entry.backup.empty()) platform::TryRemoveFile(entry.backup);
      }
    }
  } catch (const EFExamineError&) {
    // A name that could not be looked at or read tells nothing: everything stays as it is, and the
    // next run tries again.
    throw;
  } catch (const Exception& failure) {
    // Whatever may hold an old file's only copy goes with the journal; nothing is deleted.
    if (!JournalLeft(root)) throw;
    std::filesystem::path folder;
    try {
      folder = SetAsideInterruptedCommit(root);
    } catch (const Exception&) {
      throw failure;
    }
    throw EFOpenError(SetAsideMessage(failure.Message(), FullPath(folder)));
  }
}

void RemoveLeftovers(const std::filesystem::path& root) {
  // A journal still there (its removal failed) is completed again by the next run: until then
  // its files may be needed.
  if (JournalLeft(root)) return;
  if (SetAsideJournalsLeft(root)) {
    try {
      SetAsideInterruptedCommit(root);
    } catch (const Exception&) {
      return;  // the files those journals name stay until they can go with them
    }
  }
  ForEachTempFileBelow(root, IsCommitRecordName,
                       [](const std::filesystem::path& file) { platform::TryRemoveFile(file); });
  // Emptied of staged files and backups only now.
  RemoveEmptyMadeDirectories(root);
}

}  // namespace update
