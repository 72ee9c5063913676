// The screen's resolution in dots per inch, which the window is laid out at
// (display/screen_scale.h): 96 at 100 % scaling, 120 at 125 %, 144 at 150 %, 192 at 200 %.
#pragma once

namespace ui {

// Where the system has per-monitor DPI (Windows 8.1 and later), that of the monitor the window is
// centred on; elsewhere the screen DC's LOGPIXELSX, the system's DPI. Both as the program's
// manifest lets it see them: a program that declares no DPI awareness is told 96.
int ScreenDpi();

}  // namespace ui
