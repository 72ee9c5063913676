// See fault_seam.h. Without a plan the seam costs an uncontended lock and one test per call.
#include "update/platform/fault_seam.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <utility>

#include "update/platform/threads.h"

namespace update::platform {
namespace {

struct ActivePlan {
  FaultPlan plan;
  int counted = 0;
};

// The entries decode on several threads at once; each call passes the seam whole, so the counting
// and a plan's observer see one call at a time.
Mutex& SeamLock() {
  static Mutex lock;
  return lock;
}

std::optional<ActivePlan>& Active() {
  static std::optional<ActivePlan> active;
  return active;
}

std::atomic<bool>& ReadOnlyRefusals() {
  static std::atomic<bool> refused{false};
  return refused;
}

}  // namespace

ScopedReadOnlyRefusals::ScopedReadOnlyRefusals() { ReadOnlyRefusals() = true; }

ScopedReadOnlyRefusals::~ScopedReadOnlyRefusals() { ReadOnlyRefusals() = false; }

bool ReadOnlyRefusalsInForce() { return ReadOnlyRefusals(); }

ScopedFaultPlan::ScopedFaultPlan(FaultPlan plan) {
  const MutexLock locked(SeamLock());
  Active() = ActivePlan{std::move(plan), 0};
}

ScopedFaultPlan::~ScopedFaultPlan() {
  const MutexLock locked(SeamLock());
  Active().reset();
}

SeamVerdict PassSeam(SystemCall call, const std::filesystem::path& subject) {
  const MutexLock locked(SeamLock());
  auto& active = Active();
  if (!active) return SeamVerdict::kProceed;
  const FaultPlan& plan = active->plan;
  if ((CallBit(call) & ~kEveryCall) != 0 && (plan.calls & CallBit(call)) == 0) return SeamVerdict::kProceed;
  if (plan.observe) plan.observe(call, subject);
  if ((plan.calls & CallBit(call)) == 0) return SeamVerdict::kProceed;
  ++active->counted;
  if (plan.nth != 0 && (active->counted < plan.nth || active->counted >= plan.nth + plan.times)) {
    return SeamVerdict::kProceed;
  }
  switch (plan.action) {
    case FaultAction::kProceed:
      return SeamVerdict::kProceed;
    case FaultAction::kFail:
      return SeamVerdict::kFail;
    case FaultAction::kFailBusy:
      return SeamVerdict::kFailBusy;
    case FaultAction::kSkip:
      return SeamVerdict::kSkip;
    case FaultAction::kEndProcess:
      // No destructors, no buffers flushed: what a crash leaves behind.
      std::_Exit(kEndedByFaultSeam);
  }
  return SeamVerdict::kProceed;
}

}  // namespace update::platform
