// When the progress handler lets the window handle its waiting events. Handling them after every
// block the transport delivers costs more than the block itself on a fast connection, yet skipping
// them must not leave a change unpainted or a click unanswered for longer than a frame.
#pragma once

#include <chrono>
#include <optional>

namespace display {

class EventPace {
 public:
  using Clock = std::chrono::steady_clock;
  // The longest the window goes without handling its events while blocks keep coming: about a
  // frame of a 50 Hz screen, so dragging, painting and the marquee stay smooth.
  static constexpr std::chrono::milliseconds kLongestWait{20};

  // Whether the handler processes the window's events at now: at the first event; when an earlier
  // event changed what the window shows and that change is not yet painted; when the system says
  // input or painting is waiting (a front-end that cannot tell cheaply passes false); or when
  // kLongestWait has passed since events were last processed.
  bool Due(Clock::time_point now, bool events_waiting) const;
  // The window's events were processed at now (by the handler or by the transport's idle hook).
  void Processed(Clock::time_point now);
  // The handler changed what the window shows (a new text, or a bar that must be repainted).
  void Changed() { unpainted_ = true; }

 private:
  std::optional<Clock::time_point> last_processed_;
  bool unpainted_ = false;
};

}  // namespace display
