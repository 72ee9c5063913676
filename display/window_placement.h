// Where the window goes when first shown: centred on one screen's work area (the screen less the
// system's panels and task bar), so that on several monitors it never straddles the seam between
// two. The screen is the one the system names for new windows when it names one (the monitor the
// program was started from, or the one holding the mouse pointer), else the primary screen. With
// one screen and no panel this is the centre of the whole desktop, as before.
#pragma once

#include <optional>

namespace display {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct ScreenArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenArea&) const = default;
};

// Integer halving (remainders dropped), then clamped so the window's top-left never lies left of
// or above the area's.
Point CentredOrigin(int desktop_left, int desktop_top, int desktop_width, int desktop_height, int width,
                    int height);

// The window's top-left: centred on named_work_area when the system names a screen, else on
// primary_work_area.
Point PlacedOrigin(const ScreenArea& primary_work_area, const std::optional<ScreenArea>& named_work_area,
                   int width, int height);

}  // namespace display
