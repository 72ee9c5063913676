// Window placement; see window_placement.h.
#include "display/window_placement.h"

#include <algorithm>

namespace display {

Point CentredOrigin(int desktop_left, int desktop_top, int desktop_width, int desktop_height, int width,
                    int height) {
  const int x = desktop_left + desktop_width / 2 - width / 2;
  const int y = desktop_top + desktop_height / 2 - height / 2;
  return {std::max(x, desktop_left), std::max(y, desktop_top)};
}

Point PlacedOrigin(const ScreenArea& primary_work_area, const std::optional<ScreenArea>& named_work_area,
                   int width, int height) {
  const ScreenArea& area = named_work_area.value_or(primary_work_area);
  return CentredOrigin(area.left, area.top, area.width, area.height, width, height);
}

}  // namespace display
