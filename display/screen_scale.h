// The window at the screen's resolution: the window description is designed at 96 dots per inch,
// and every length in it (the window, each control's bounds, each font's height) is scaled to the
// screen's DPI and rounded to the nearest whole pixel, halves up. At 96 DPI nothing changes.
#pragma once

#include "display/window_description.h"

namespace display {

inline constexpr int kDesignDpi = 96;

// One length at dpi. Each of a rectangle's four numbers is scaled on its own, as Qt scales a
// widget's size by the platform's factor, so a control is as many pixels wide in both front-ends.
// The Windows window applies the rule itself; the Qt window keeps the design in logical pixels and
// leaves the scaling to Qt, which must not get it a second time.
constexpr int Scaled(int length, int dpi) {
  const long long product = static_cast<long long>(length) * dpi;
  // Halves up, for negative lengths too.
  const long long floor = product >= 0 ? product / kDesignDpi : -((-product + kDesignDpi - 1) / kDesignDpi);
  return static_cast<int>(product - floor * kDesignDpi >= kDesignDpi / 2 ? floor + 1 : floor);
}

constexpr Bounds Scaled(const Bounds& bounds, int dpi) {
  return {Scaled(bounds.left, dpi), Scaled(bounds.top, dpi), Scaled(bounds.width, dpi),
          Scaled(bounds.height, dpi)};
}

constexpr Font Scaled(const Font& font, int dpi) {
  return {font.family, Scaled(font.pixel_height, dpi), font.bold};
}

}  // namespace display
