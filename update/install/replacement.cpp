// See replacement.h. The names of one line, and what a crash can leave at them (the commit's steps
// and its undo's, each repeated by a recovery):
//   old  target old,      staged new,                backup none, or a second name of target
//   aside target missing, staged new,                backup the old file moved aside (Windows)
//   moved target new,     staged none,               backup old
//   undo  target new,     staged a second name of it, backup old
// A copy made where the file system has no links counts as a second name: it may be cut short,
// and while the target is old it is never put back.
#include "update/install/replacement.h"

#include <memory>

#include "update/exceptions.h"
#include "update/platform/file_io.h"
#include "update/platform/platform.h"
#include "update/zip/whole_inflater.h"

namespace update {
namespace {

constexpr std::size_t kReadStep = 1 << 20;

// Throws when path cannot be looked at: a name that cannot be reached is no name that is missing.
bool Exists(const std::filesystem::path& path) {
  return platform::ExamineStatus(path).kind != platform::PathKind::kNone;
}

}  // namespace

bool HoldsContent(const std::filesystem::path& file, const std::optional<StagedContent>& content) {
  if (platform::ExamineStatus(file).kind != platform::PathKind::kFile) return false;
  if (!content) return true;
  try {
    const ReadOnlyFile opened(file, /*through_link=*/false);
    if (opened.Size() != content->size) return false;
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kReadStep);
    std::uint32_t crc = 0;
    for (std::uint64_t at = 0; at < content->size;) {
      const std::size_t got = opened.ReadAt(at, buffer.get(), kReadStep);
      if (got == 0) return false;
      crc = zip::Crc32(crc, buffer.get(), got);
      at += got;
    }
    return crc == content->crc32;
  } catch (const Exception&) {
    return false;
  }
}

namespace {

// For a line whose target and backup both stand: whether the target holds the new content (moved,
// undo) rather than the old (old). A target that is the backup's file, or one whose staged file
// still stands apart from it, is old, unless it holds the new content: an undo cut short where
// the file system copies instead of linking left the staged file a copy of it.
bool TargetIsNew(const JournalEntry& line) {
  if (platform::IsSameFile(line.backup, line.target)) return false;
  if (!Exists(line.staged) || platform::IsSameFile(line.staged, line.target)) return true;
  return line.content && HoldsContent(line.target, line.content);
}

}  // namespace

void MoveIn(const JournalEntry& line, platform::BusyRetry& retry) {
  // aside: the old file waits under the backup name already.
  if (!line.backup.empty() && Exists(line.target)) {
    if (Exists(line.backup)) {
      if (TargetIsNew(line)) {
        platform::TryRemoveFile(line.staged);  // undo: a second name of the new file
        return;
      }
      // old, its second name made: the target is whole, and a second name of it made afresh is
      // what lets a file held open be moved aside instead.
      platform::TryRemoveFile(line.backup);
    }
    platform::Backup(line.target, line.backup, &retry);
  }
  platform::Rename(line.staged, line.target, line.target, &retry);
}

void PutBack(const JournalEntry& line, platform::BusyRetry& retry) {
  if (line.backup.empty()) {
    // The old product had no file here: whatever the name holds once the staged file is gone came
    // with the commit (the lock keeps out anyone else), proved new or not.
    if (!Exists(line.staged) && Exists(line.target))
      platform::Rename(line.target, line.staged, line.target, &retry);
    return;
  }
  // The old content was never moved, or is back already.
  if (!Exists(line.backup)) return;
  if (!Exists(line.target)) {
    platform::Rename(line.backup, line.target, line.target, &retry);  // aside
    return;
  }
  if (!TargetIsNew(line)) {
    platform::TryRemoveFile(line.backup);  // old: the target holds the old content still
    return;
  }
  // moved or undo: the new file goes back to its staged name before the old one returns, so that a
  // crash on the way leaves what the journal needs to complete the commit instead. Moving it there
  // is what frees the name of a file another program holds open.
  if (Exists(line.staged)) platform::TryRemoveFile(line.staged);
  platform::Backup(line.target, line.staged, &retry);
  platform::Rename(line.backup, line.target, line.target, &retry);
}

}  // namespace update
