// How the commit waits for a file another program holds for a moment (a virus scanner reading a
// file just written, the product still closing): a move refused that way is tried again after a
// short pause that grows, for at most kBusyWaitLimit of pauses in all per commit, then it fails.
#pragma once

#include <chrono>
#include <functional>

namespace update::platform {

inline constexpr std::chrono::milliseconds kBusyWaitLimit{10000};
inline constexpr std::chrono::milliseconds kFirstBusyPause{50};
inline constexpr std::chrono::milliseconds kLongestBusyPause{1000};

// Whether error_number, from a move, link or replacement, may be gone a moment later: a sharing
// violation or an access denial (Windows), a busy file (Linux). One definition per platform file.
// On Windows access denied at a directory or at a read-only file is final all the same: the moves
// check that before they pause.
bool IsMomentaryRefusal(int error_number);

// The pauses one commit has left.
class BusyRetry {
 public:
  // After a try that failed with error_number: pauses and says to try again, or says to give up
  // (an error no pause cures, or the limit spent).
  bool PausedBeforeRetry(int error_number);

 private:
  std::chrono::milliseconds waited_{0};
  std::chrono::milliseconds next_ = kFirstBusyPause;
};

// For its lifetime every pause goes to pause instead of the clock: the front-ends keep their window
// answering meanwhile (ui*/answering_pause.h), tests count the pauses.
class ScopedBusyPause {
 public:
  explicit ScopedBusyPause(std::function<void(std::chrono::milliseconds)> pause);
  ~ScopedBusyPause();
  ScopedBusyPause(const ScopedBusyPause&) = delete;
  ScopedBusyPause& operator=(const ScopedBusyPause&) = delete;
};

}  // namespace update::platform
