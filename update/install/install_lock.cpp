// See install_lock.h. The lock file stays in the directory: removing it while another updater waits
// to open it would let that one lock a file of its own.
#include "update/install/install_lock.h"

#include <optional>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/installation.h"

namespace update {

InstallLock::InstallLock(const std::filesystem::path& root) {
  platform::FileLock lock = platform::TryLockFile((root / kLockFileName).lexically_normal());
  if (lock.state == platform::LockState::kHeldElsewhere) throw EFOpenError(kAnotherUpdateRunning);
  file_ = std::move(lock.file);
}

void LockInstallDirectory() {
  // Never released: the system gives it up when the process ends, the product started by then.
  // A process runs one update; a host that runs more (tests) locks anew for each, in the
  // directory it is in then.
  static std::optional<InstallLock> held;
  held.reset();
  held.emplace(kInstallDirectory);
}

}  // namespace update
