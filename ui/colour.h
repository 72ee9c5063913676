// The described window's colours as the toolkit takes them.
#pragma once

#include <QColor>

#include "display/window_description.h"

namespace ui {

inline QColor ToQColor(const display::Rgb& colour) { return QColor(colour.red, colour.green, colour.blue); }

}  // namespace ui
