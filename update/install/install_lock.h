// One updater per install directory: a lock file in the directory, locked exclusively from before
// recovery until the program ends, then removed by its holder; a process that ends otherwise (a
// crash) leaves the file, and the system gives the lock up. A second updater started meanwhile (a
// double click, the product starting it twice) stops before it touches anything.
#pragma once

#include <filesystem>

#include "update/platform/platform.h"

namespace update {

inline constexpr char kLockFileName[] = ".kelvor-update.lock";

class InstallLock {
 public:
  // Locks root's lock file, making it when missing. Throws EFOpenError kAnotherUpdateRunning when
  // another holds it. A directory where the lock file cannot even be made (read-only, a link at its
  // name) is taken unlocked: the update then fails at its first write, as it would have.
  explicit InstallLock(const std::filesystem::path& root);
  // Removes the lock file, then gives the lock up.
  ~InstallLock();
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;

 private:
  std::filesystem::path name_;
  platform::FileLock lock_;
};

// Locks the current directory, the install directory, until UnlockInstallDirectory (or the next
// call, which gives up the lock it holds and locks anew). Throws as InstallLock does.
void LockInstallDirectory();
// Removes the lock file and gives the lock up; the program's last step.
void UnlockInstallDirectory();

}  // namespace update
