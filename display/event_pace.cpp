// When the progress handler processes the window's events; see event_pace.h.
#include "display/event_pace.h"

namespace display {

bool EventPace::Due(Clock::time_point now, bool events_waiting) const {
  return !last_processed_ || unpainted_ || events_waiting || now - *last_processed_ >= kLongestWait;
}

void EventPace::Processed(Clock::time_point now) {
  last_processed_ = now;
  unpainted_ = false;
}

}  // namespace display
