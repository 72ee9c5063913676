// Where the window goes when first shown: centred on the bounding rectangle of all screens.
#pragma once

namespace display {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// Integer halving (remainders dropped), then clamped so the window's top-left never lies left of
// or above the desktop's.
Point CentredOrigin(int desktop_left, int desktop_top, int desktop_width, int desktop_height, int width,
                    int height);

}  // namespace display
