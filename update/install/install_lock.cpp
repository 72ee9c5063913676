// See install_lock.h. Its holder removes the lock file while it still holds it (or, where the system
// refuses that, just after): a waiting updater locks only the file that bears the name.
#include "update/install/install_lock.h"

#include <optional>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/installation.h"
#include "update/platform/file_io.h"

namespace update {

InstallLock::InstallLock(const std::filesystem::path& root)
    : name_(std::filesystem::absolute(root / kLockFileName).lexically_normal()),
      lock_(platform::TryLockFile(name_)) {
  if (lock_.state == platform::LockState::kHeldElsewhere)
    throw EUpdateRunning(kAnotherUpdateRunning, name_.string());
  if (!held()) failure_ = CannotLockFileMessage(FullPath(name_), lock_.cause);
}

void InstallLock::Require() const {
  if (!held()) throw EFOpenError(failure_);
}

InstallLock::~InstallLock() {
  if (lock_.state == platform::LockState::kTaken) platform::RemoveAndUnlock(lock_, name_);
}

namespace {

// Never destroyed: the lock is given up by UnlockInstallDirectory, or by the system at the end of
// the process, never by a destructor run after those of what the removal needs.
std::optional<InstallLock>& Held() {
  static auto* held = new std::optional<InstallLock>;
  return *held;
}

}  // namespace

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

void UnlockInstallDirectory() { Held().reset(); }

}  // namespace update
