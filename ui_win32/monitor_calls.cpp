// See monitor_calls.h.
#include "ui_win32/monitor_calls.h"

#include <optional>

namespace ui {
namespace {

// The starter names a monitor in hStdOutput with this flag (the SDK of the cross build lacks it).
constexpr DWORD kStartfUseMonitor = 0x00000400;

std::optional<display::ScreenArea> WorkArea(const MonitorCalls& calls, HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor == nullptr || !calls.get_monitor_info(monitor, &info)) return std::nullopt;
  const RECT& r = info.rcWork;
  return display::ScreenArea{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace

MonitorCalls SystemMonitorCalls() { return {::MonitorFromPoint, ::GetMonitorInfoW, ::GetStartupInfoW}; }

display::Point WindowOrigin(const MonitorCalls& calls, int width, int height) {
  // The primary monitor is the one whose top-left is the desktop's origin.
  const std::optional<display::ScreenArea> primary =
      WorkArea(calls, calls.monitor_from_point(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  calls.get_startup_info(&startup);
  std::optional<display::ScreenArea> named;
  if ((startup.dwFlags & kStartfUseMonitor) != 0)
    named = WorkArea(calls, reinterpret_cast<HMONITOR>(startup.hStdOutput));
  // No answer at all (no monitor the system will describe): the primary screen's whole size.
  const display::ScreenArea whole{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  return display::PlacedOrigin(primary.value_or(whole), named, width, height);
}

}  // namespace ui
