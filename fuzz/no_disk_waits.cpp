// See no_disk_waits.h.
#include "fuzz/no_disk_waits.h"

#include "update/platform/fault_seam.h"

namespace fuzzing {

void SkipDiskWaits() {
  namespace platform = update::platform;
  // The plan is a function-local static, so the first call installs it, repeated calls change
  // nothing, and it lasts until the process exits.
  static const platform::ScopedFaultPlan no_waits({
      .calls = platform::CallBit(platform::SystemCall::kFlush) |
               platform::CallBit(platform::SystemCall::kWriteBack),
      .nth = 0,
      .action = platform::FaultAction::kSkip,
      .observe = nullptr,
  });
}

}  // namespace fuzzing
