// The monitor calls the window's placement makes, behind one seam so a test can stand in for a
// desk of several monitors; and the placement made from their answers (display/window_placement.h).
#pragma once

#include <windows.h>

#include <functional>

#include "display/window_placement.h"

namespace ui {

struct MonitorCalls {
  std::function<HMONITOR(POINT, DWORD)> monitor_from_point;
  std::function<BOOL(HMONITOR, MONITORINFO*)> get_monitor_info;
  std::function<void(STARTUPINFOW*)> get_startup_info;
};

// The system's own.
MonitorCalls SystemMonitorCalls();

// The window's top-left: centred on the work area of the monitor the program was started on when
// its starter names one (the shell does, STARTF_USEMONITOR), else on the primary monitor's.
display::Point WindowOrigin(const MonitorCalls& calls, int width, int height);

}  // namespace ui
