// One receive-data event applied to the bar; see progress_display.h.
#include "display/progress_display.h"

#include "display/progress_text.h"
#include "update/run/update_run.h"

namespace display {

void ProgressDisplay::ChooseRange(ProgressRange& bar, std::int64_t content_length) {
  if (bar.Max() > 0) return;
  const std::int32_t announced = content_length > 0 ? update::LowInt32(content_length) : 0;
  if (announced > 0) {
    bar.SetMax(announced);
  } else {
    busy_ = true;
  }
}

std::string ProgressDisplay::OnReceiveData(ProgressRange& bar, std::int64_t content_length,
                                           std::int64_t read_count) {
  if (!first_event_seen_) {
    first_event_seen_ = true;
    ChooseRange(bar, content_length);
  }
  bar.SetPosition(update::LowInt32(read_count));
  if (busy_ || bar.Max() <= 0) return AmountText(read_count);
  return PercentText(bar.Position(), bar.Max());
}

}  // namespace display
