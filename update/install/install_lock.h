// One updater per install directory: a lock file in the directory, locked exclusively from before
// recovery until the program ends, then removed by its holder; a process that ends otherwise (a
// crash) leaves the file, and the system gives the lock up. A second updater started meanwhile (a
// double click, the product starting it twice) stops before it touches anything. Nothing in the
// directory changes without the lock: a lock that cannot be taken for another reason stops the run
// before its first change.
#pragma once

#include <filesystem>
#include <string>

#include "update/platform/platform.h"

namespace update {

inline constexpr char kLockFileName[] = ".kelvor-update.lock";

class InstallLock {
 public:
  // Locks root's lock file, making it when missing. Throws EFOpenError kAnotherUpdateRunning when
  // another holds it. One that cannot be taken otherwise (a read-only directory, a link, fifo or
  // directory at its name, a lock the file system refuses) is remembered for Require.
  explicit InstallLock(const std::filesystem::path& root);
  // Removes the lock file, then gives the lock up.
  ~InstallLock();
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;

  bool held() const { return lock_.state == platform::LockState::kTaken; }
  // Throws EFOpenError CannotLockFileMessage, naming the lock file and the cause, unless held.
  void Require() const;

 private:
  std::filesystem::path name_;
  platform::FileLock lock_;
  std::string failure_;
};

// Locks the current directory, the install directory, until UnlockInstallDirectory (or the next
// call, which gives up the lock it holds and locks anew). Throws as InstallLock does.
void LockInstallDirectory();
// Removes the lock file and gives the lock up; the program's last step.
void UnlockInstallDirectory();

// Whether LockInstallDirectory could not take the lock; false before any call.
bool InstallLockMissing();
// Throws the failure when LockInstallDirectory could not take the lock: before the first change.
void RequireInstallLock();

}  // namespace update
