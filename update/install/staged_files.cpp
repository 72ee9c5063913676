// See staged_files.h.
#include "update/install/staged_files.h"

#include <algorithm>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/made_directories.h"
#include "update/install/replacement.h"
#include "update/install/temp_name.h"
#include "update/platform/file_io.h"

namespace update {

StagedFiles::~StagedFiles() {
  if (!committed_) RollBack();
}

void StagedFiles::RecordNewDirectories(const std::vector<std::filesystem::path>& directories) {
  // Only those missing now, so that no directory the product has is ever taken for one of ours.
  std::vector<std::filesystem::path> missing;
  std::set<std::filesystem::path> seen;
  for (const auto& directory : directories) {
    std::filesystem::path partial;
    for (const auto& level : directory) {
      partial /= level;
      if (seen.insert(partial).second && platform::StatusOf(partial).kind == platform::PathKind::kNone) {
        missing.push_back(partial);
      }
    }
  }
  if (!missing.empty()) TryRecordMadeDirectories(root_, missing);
}

void StagedFiles::CreateDirectories(const std::filesystem::path& directory) {
  std::filesystem::path partial;
  for (const auto& level : directory) {
    partial /= level;
    switch (platform::TryCreateDirectory(partial)) {
      case platform::MadeDirectory::kMade:
        created_directories_.push_back(partial);
        break;
      case platform::MadeDirectory::kExisted:
        break;
      case platform::MadeDirectory::kFailed:
        return;
    }
  }
}

const StagedFiles::Staged& StagedFiles::Stage(const std::filesystem::path& target,
                                              const StagedContent& content) {
  const platform::PathStatus status = platform::StatusOf(target);
  if (status.kind == platform::PathKind::kDirectory) platform::ThrowDirectoryInTheWay(target);
  // Free on the disk is not enough: a name given out before may not have been made yet.
  std::filesystem::path temp;
  do {
    temp = FreeTempName(DirectoryOf(target));
  } while (!named_.insert(temp).second);
  // The set-id and sticky bits of a file being replaced are never carried over.
  std::optional<unsigned> replaced_mode;
  if (status.kind == platform::PathKind::kFile && status.mode) replaced_mode = *status.mode & 0777;
  staged_.push_back(
      {.temp = std::move(temp), .target = target, .replaced_mode = replaced_mode, .content = content});
  return staged_.back();
}

platform::File StagedFiles::Create(const Staged& staged) {
  return platform::CreateNew(staged.temp, staged.target);
}

void StagedFiles::Complete(const Staged& staged, platform::File file) {
  platform::AdviseWriteBack(file);
  std::vector<platform::WrittenFile> due;
  {
    const platform::MutexLock locked(written_lock_);
    written_.push_back({.file = std::move(file), .path = staged.temp});
    if (written_.size() >= platform::kFlushesAtOnce) due.swap(written_);
  }
  platform::FlushAndClose(due);
}

void StagedFiles::KeepLastOfEachTarget() {
  std::set<std::filesystem::path> seen;
  std::vector<Staged> kept;
  for (auto it = staged_.rbegin(); it != staged_.rend(); ++it) {
    if (seen.insert(it->target).second) {
      kept.push_back(std::move(*it));
    } else {
      platform::TryRemoveFile(it->temp);
    }
  }
  staged_.assign(std::make_move_iterator(kept.rbegin()), std::make_move_iterator(kept.rend()));
}

std::vector<std::filesystem::path> StagedFiles::Directories() const {
  std::set<std::filesystem::path> directories;
  for (const auto& file : staged_) directories.insert(DirectoryOf(file.target));
  for (const auto& made : created_directories_) directories.insert(DirectoryOf(made));
  return {directories.begin(), directories.end()};
}

std::vector<JournalEntry> StagedFiles::PlanMoves() const {
  std::vector<JournalEntry> moves;
  for (const auto& file : staged_) {
    JournalEntry& move = moves.emplace_back(
        JournalEntry{.target = file.target, .staged = file.temp, .backup = {}, .content = file.content});
    // A target that cannot be looked at fails the commit here, before the journal is written.
    if (platform::ExamineStatus(file.target).kind != platform::PathKind::kNone) {
      move.backup = FreeTempName(DirectoryOf(file.target));
    }
  }
  return moves;
}

void StagedFiles::Commit() {
  // Flushed and closed first: Windows removes no file still open.
  platform::FlushAndClose(written_);
  written_.clear();
  KeepLastOfEachTarget();
  // A target that turned into a directory (an entry a, then an entry a/b) would fail halfway.
  for (const auto& file : staged_) {
    if (platform::StatusOf(file.target).kind == platform::PathKind::kDirectory) {
      platform::ThrowDirectoryInTheWay(file.target);
    }
  }
  // A staged file is only found again after a power cut if its name, and the names of the
  // directories made for it, are on the disk too.
  const std::vector<std::filesystem::path> directories = Directories();
  platform::Flush(directories);

  const std::vector<JournalEntry> moves = PlanMoves();
  try {
    journal_in_force_ = true;
    WriteJournal(root_, moves);
  } catch (...) {
    TryRemoveJournal(root_);
    journal_in_force_ = JournalLeft(root_);
    throw;
  }
  std::size_t placed = 0;
  // A file another program holds for a moment is waited for, within one limit for the whole commit.
  platform::BusyRetry retry;
  try {
    for (; placed < moves.size(); ++placed) MoveIn(moves[placed], retry);
    platform::Flush(directories);
  } catch (...) {
    const std::optional<std::filesystem::path> kept = Undo(moves, placed);
    if (!kept) TryRemoveJournal(root_);
    journal_in_force_ = JournalLeft(root_);
    // Half old, half new: the system's text about the first move would hide that.
    if (kept) throw EFCreateError(CannotPutBackMessage(FullPath(*kept)));
    throw;
  }
  committed_ = true;
  journal_in_force_ = false;
  // The directories made are the product's now: forgotten before the journal goes.
  ForgetMadeDirectories(root_);
  TryRemoveJournal(root_);
  // An old file the system will not delete yet (a running program) stays under its temporary
  // name; the next extraction into that directory removes it.
  for (const auto& move : moves) {
    if (!move.backup.empty()) platform::TryRemoveFile(move.backup);
  }
}

std::optional<std::filesystem::path> StagedFiles::Undo(const std::vector<JournalEntry>& moves,
                                                       std::size_t placed) noexcept {
  // The way back waits for busy files too, with a limit of its own: the commit's is spent when
  // a file held too long stopped it.
  platform::BusyRetry retry;
  // The move that failed, then the ones before it, last first.
  for (std::size_t i = std::min(placed + 1, moves.size()); i-- > 0;) {
    try {
      PutBack(moves[i], retry);
    } catch (const Exception&) {
      return moves[i].target;
    }
  }
  return std::nullopt;
}

void StagedFiles::RollBack() noexcept {
  if (journal_in_force_) return;
  written_.clear();  // closed: Windows removes no file still open
  // A name given out but never made is simply not there to remove.
  for (const auto& file : staged_) platform::TryRemoveFile(file.temp);
  // Deepest first; a directory that holds anything else stays.
  for (auto it = created_directories_.rbegin(); it != created_directories_.rend(); ++it) {
    platform::TryRemoveDirectory(*it);
  }
  ForgetMadeDirectories(root_);
}

}  // namespace update
