// See busy_retry.h.
#include "update/platform/busy_retry.h"

#include <algorithm>
#include <utility>

#include "update/platform/threads.h"

namespace update::platform {
namespace {

// Spaces out retries of a refused move: pauses double up to a cap within one budget per BusyRetry,
// and a process-wide hook can stand in for sleeping.
std::function<void(std::chrono::milliseconds)>& Pause() {
  static std::function<void(std::chrono::milliseconds)> pause;
  return pause;
}

}  // namespace

bool BusyRetry::PausedBeforeRetry(int error_number) {
  if (!IsMomentaryRefusal(error_number) || waited_ >= kBusyWaitLimit) return false;
  // Pauses run 50, 100, 200, 400, 800, then eight of 1000 ms; at 9550 waited, the last is cut to
  // 450.
  const std::chrono::milliseconds pause = std::min(next_, kBusyWaitLimit - waited_);
  if (Pause()) {
    Pause()(pause);
  } else {
    SleepFor(pause);
  }
  waited_ += pause;
  next_ = std::min(next_ * 2, kLongestBusyPause);
  return true;
}

ScopedBusyPause::ScopedBusyPause(std::function<void(std::chrono::milliseconds)> pause) {
  Pause() = std::move(pause);
}

ScopedBusyPause::~ScopedBusyPause() { Pause() = nullptr; }

}  // namespace update::platform
