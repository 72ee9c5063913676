// When the progress handler processes the window's events; see event_pace.h.
#include "display/event_pace.h"

namespace display {

bool EventPace::Due(Clock::time_point now, bool input_waiting) const {
  return !last_processed_ || input_waiting || now - *last_processed_ >= kFrame;
}

}  // namespace display
