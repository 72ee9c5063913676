// When the progress handler lets the window handle its waiting events. Handling them after every
// block the transport delivers costs more than the block itself on a fast connection, and every
// change of the bar or the percentage painted at once costs a repaint; a screen shows no more than
// a frame's worth of them anyway.
#pragma once

#include <chrono>
#include <optional>

namespace display {

class EventPace {
 public:
  using Clock = std::chrono::steady_clock;
  // A frame of a 60 Hz screen: the bar and the percentage are painted at most this late, and
  // the window answers a drag, a paint request or a close within it.
  static constexpr std::chrono::milliseconds kFrame{16};

  // Whether the handler processes the window's events at now: at the first event, when the system
  // says input is waiting (a front-end that cannot tell cheaply passes false), or when a frame has
  // passed since the events were last processed.
  bool Due(Clock::time_point now, bool input_waiting) const;
  // The window's events were processed at now (by the handler or by the transport's idle hook).
  void Processed(Clock::time_point now) { last_processed_ = now; }

 private:
  std::optional<Clock::time_point> last_processed_;
};

}  // namespace display
