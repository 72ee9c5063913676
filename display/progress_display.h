// What one receive-data event does to the progress bar and its label, apart from painting.
// Known length: the bar follows the count and the label shows the percentage. A probe that
// reported no length leaves the range 0..0; the download's own announced length then sets the
// maximum at its first event, and without any length the bar turns busy and the label shows the
// amount received, instead of dividing by zero.
#pragma once

#include <cstdint>
#include <string>

#include "display/progress_range.h"

namespace display {

class ProgressDisplay {
 public:
  // The label's text before the first event.
  static constexpr char kInitialText[] = "100%";

  // Applies one event to bar and returns the label's new text.
  std::string OnReceiveData(ProgressRange& bar, std::int64_t content_length, std::int64_t read_count);
  // True once the first event found no length at all: the bar shows activity, not a fraction.
  bool Busy() const { return busy_; }

 private:
  void ChooseRange(ProgressRange& bar, std::int64_t content_length);

  bool first_event_seen_ = false;
  bool busy_ = false;
};

}  // namespace display
