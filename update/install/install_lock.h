// One updater per install directory: a lock file in the directory, locked exclusively from before
// recovery until the program ends, and given up by the system when the process ends however it
// ends. A second updater started meanwhile (a double click, the product starting it twice) stops
// before it touches anything. Nothing in the directory changes without the lock: a lock that cannot
// be taken for another reason stops the run before its first change.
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

  bool held() const { return file_.valid(); }
  // Throws EFOpenError CannotLockFileMessage, naming the lock file and the cause, unless held.
  void Require() const;

 private:
  platform::File file_;
  std::string failure_;
};

// Locks the current directory, the install directory, for the rest of the process (until the next
// call, which gives up the lock it holds and locks anew). Throws as InstallLock does.
void LockInstallDirectory();

// Whether LockInstallDirectory could not take the lock; false before any call.
bool InstallLockMissing();
// Throws the failure when LockInstallDirectory could not take the lock: before the first change.
void RequireInstallLock();

}  // namespace update
