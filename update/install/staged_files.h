// All-or-nothing writing of the unpacked files: each file is first written to a temporary file
// beside its target, and only when every one of them is complete and on the disk are they moved
// into place, under a journal (commit_journal.h) that lets the next run finish a commit a crash
// cut short. Until Commit, the destructor removes the temporary files and the directories this
// extraction created. The files are named on one thread and may then be written on several.
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "update/install/commit_journal.h"
#include "update/platform/busy_retry.h"
#include "update/platform/platform.h"
#include "update/platform/threads.h"

namespace update {

class StagedFiles {
 public:
  struct Staged {
    std::filesystem::path temp;
    std::filesystem::path target;
    std::optional<unsigned> replaced_mode;  // the permission bits of the file target holds now
    StagedContent content;                  // what the file will hold once written
  };

  // root: the install directory, where the journal lives.
  explicit StagedFiles(std::filesystem::path root) : root_(std::move(root)) {}
  ~StagedFiles();
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  // Records, in the install directory, the directories among directories and their parents that
  // are missing now (made_directories.h): before any is made, so that a crash leaves none
  // unrecorded.
  void RecordNewDirectories(const std::vector<std::filesystem::path>& directories);

  // Creates directory with its missing parents, remembering the ones it made. A directory that
  // cannot be created is not reported: creating a file in it then fails with the system's reason.
  void CreateDirectories(const std::filesystem::path& directory);

  // Names a new temporary file beside target, one no other staged file has, that will hold
  // content; Create makes it. The reference stays valid. Throws EFCreateError naming target when
  // target is a directory.
  const Staged& Stage(const std::filesystem::path& target, const StagedContent& content);

  // Creates the staged file for writing. Throws EFCreateError naming its target.
  static platform::File Create(const Staged& staged);

  // The staged file is whole: its data is sent on its way to the disk. It stays open until it is
  // flushed through the same handle, with kFlushesAtOnce others (now, once so many wait, or in
  // Commit), then closed. Any thread. Throws EWriteError when a write error shows up.
  void Complete(const Staged& staged, platform::File file);

  // Moves every staged file onto its target; a later one for the same target wins. Targets are
  // checked first; then the staged files and their directories are flushed, the journal written,
  // each old file kept under a backup name while the new one is renamed over it (so the target's
  // name never goes missing), the directories flushed again, the journal and the backups removed.
  // A move that fails puts every file back and throws EFCreateError naming its target. Where a
  // file cannot be put back even after the undo's own wait, the journal stays for the next start
  // to complete, and EFCreateError CannotPutBackMessage names that file instead.
  void Commit();

 private:
  void KeepLastOfEachTarget();
  // The directories that hold the staged files and those made for them.
  std::vector<std::filesystem::path> Directories() const;
  std::vector<JournalEntry> PlanMoves() const;
  // Puts back the half-done move at `placed` and the ones before it, last first. The target it
  // could not put back, if any.
  std::optional<std::filesystem::path> Undo(const std::vector<JournalEntry>& moves,
                                            std::size_t placed) noexcept;
  void RollBack() noexcept;

  platform::Mutex written_lock_;
  std::vector<platform::WrittenFile> written_;  // completed, not flushed yet
  std::filesystem::path root_;
  std::deque<Staged> staged_;              // a deque: what Stage hands out stays where it is
  std::set<std::filesystem::path> named_;  // the temporary names given out, made or not yet
  std::vector<std::filesystem::path> created_directories_;
  bool committed_ = false;
  // A journal on the disk names the staged files: they stay for the next run to move in.
  bool journal_in_force_ = false;
};

}  // namespace update
