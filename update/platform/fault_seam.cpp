// See fault_seam.h. Without a plan the seam costs one test of a pointer per call.
#include "update/platform/fault_seam.h"

#include <cstdlib>
#include <optional>
#include <utility>

namespace update::platform {
namespace {

struct ActivePlan {
  FaultPlan plan;
  int counted = 0;
};

// One thread installs and extracts, so the plan needs no lock.
std::optional<ActivePlan>& Active() {
  static std::optional<ActivePlan> active;
  return active;
}

}  // namespace

ScopedFaultPlan::ScopedFaultPlan(FaultPlan plan) { Active() = ActivePlan{std::move(plan), 0}; }

ScopedFaultPlan::~ScopedFaultPlan() { Active().reset(); }

SeamVerdict PassSeam(SystemCall call, const std::filesystem::path& subject) {
  auto& active = Active();
  if (!active) return SeamVerdict::kProceed;
  const FaultPlan& plan = active->plan;
  if (plan.observe) plan.observe(call, subject);
  if ((plan.calls & CallBit(call)) == 0) return SeamVerdict::kProceed;
  ++active->counted;
  if (plan.nth != 0 && plan.nth != active->counted) return SeamVerdict::kProceed;
  switch (plan.action) {
    case FaultAction::kProceed:
      return SeamVerdict::kProceed;
    case FaultAction::kFail:
      return SeamVerdict::kFail;
    case FaultAction::kSkip:
      return SeamVerdict::kSkip;
    case FaultAction::kEndProcess:
      // No destructors, no buffers flushed: what a crash leaves behind.
      std::_Exit(kEndedByFaultSeam);
  }
  return SeamVerdict::kProceed;
}

}  // namespace update::platform
