// See install_lock.h. The lock file stays in the directory: removing it while another updater waits
// to open it would let that one lock a file of its own.
#include "update/install/install_lock.h"

#include <optional>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/installation.h"
#include "update/platform/file_io.h"

namespace update {
namespace {

std::optional<InstallLock>& Held() {
  // Never released: the system gives it up when the process ends, the product started by then.
  static std::optional<InstallLock> held;
  return held;
}

}  // namespace

InstallLock::InstallLock(const std::filesystem::path& root) {
  const auto file = (root / kLockFileName).lexically_normal();
  platform::FileLock lock = platform::TryLockFile(file);
  if (lock.state == platform::LockState::kHeldElsewhere) throw EFOpenError(kAnotherUpdateRunning);
  file_ = std::move(lock.file);
  if (!held()) failure_ = CannotLockFileMessage(FullPath(file), lock.cause);
}

void InstallLock::Require() const {
  if (!held()) throw EFOpenError(failure_);
}

void LockInstallDirectory() {
  // A process runs one update; a host that runs more (tests) locks anew for each, in the
  // directory it is in then.
  Held().reset();
  Held().emplace(kInstallDirectory);
}

bool InstallLockMissing() { return Held() && !Held()->held(); }

void RequireInstallLock() {
  if (Held()) Held()->Require();
}

}  // namespace update
