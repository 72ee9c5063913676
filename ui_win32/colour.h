// The described window's colours as GDI takes them.
#pragma once

#include <windows.h>

#include <optional>

#include "display/window_description.h"

namespace ui {

constexpr COLORREF ToColorRef(const display::Rgb& colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

// A text colour; CLR_INVALID stands for the system's window-text colour.
constexpr COLORREF ToTextColour(const std::optional<display::Rgb>& colour) {
  return colour ? ToColorRef(*colour) : CLR_INVALID;
}

}  // namespace ui
