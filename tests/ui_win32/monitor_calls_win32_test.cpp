// The window's placement read from the monitor calls through their seam: a desk of two monitors
// side by side, each with a task bar, and a starter that names the monitor it started from.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ui_win32/monitor_calls.h"

namespace ui {
namespace {

constexpr DWORD kStartfUseMonitor = 0x00000400;

struct Monitor {
  RECT whole;
  RECT work;
};

struct PlacementRow {
  const char* name;
  std::vector<Monitor> monitors;  // the first the primary, its top-left at (0, 0)
  int named;                      // index of the monitor the starter names; -1: none
  display::Point origin;
};

std::ostream& operator<<(std::ostream& out, const PlacementRow& row) { return out << row.name; }

// Stands in for the system: monitor handles are 1 + the index.
MonitorCalls Desk(const PlacementRow& row) {
  MonitorCalls calls;
  calls.monitor_from_point = [&row](POINT at, DWORD) -> HMONITOR {
    for (std::size_t i = 0; i < row.monitors.size(); ++i) {
      const RECT& r = row.monitors[i].whole;
      if (at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom)
        return reinterpret_cast<HMONITOR>(i + 1);
    }
    return reinterpret_cast<HMONITOR>(1);  // MONITOR_DEFAULTTOPRIMARY
  };
  calls.get_monitor_info = [&row](HMONITOR monitor, MONITORINFO* info) -> BOOL {
    const auto index = reinterpret_cast<std::size_t>(monitor) - 1;
    if (index >= row.monitors.size()) return FALSE;
    info->rcMonitor = row.monitors[index].whole;
    info->rcWork = row.monitors[index].work;
    info->dwFlags = index == 0 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
  };
  calls.get_startup_info = [&row](STARTUPINFOW* startup) {
    if (row.named < 0) return;
    startup->dwFlags |= kStartfUseMonitor;
    startup->hStdOutput = reinterpret_cast<HANDLE>(static_cast<std::size_t>(row.named + 1));
  };
  return calls;
}

class MonitorPlacementTest : public testing::TestWithParam<PlacementRow> {};

TEST_P(MonitorPlacementTest, CentresOnOneMonitorsWorkArea) {
  const PlacementRow& row = GetParam();
  EXPECT_EQ(WindowOrigin(Desk(row), 498, 300), row.origin);
}

const Monitor kLeft{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
const Monitor kRight{{1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}};
const Monitor kLeftOfPrimary{{-1280, 0, 0, 1024}, {-1280, 0, 0, 1024}};
const Monitor kBare{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}};

INSTANTIATE_TEST_SUITE_P(
    Desks, MonitorPlacementTest,
    testing::Values(
        // One monitor without a task bar: the desktop's centre, as before.
        PlacementRow{"OneMonitor", {kBare}, -1, {711, 390}},
        // Not (1671, 390), across the seam: the primary's work area, above its task bar.
        PlacementRow{"TwoSideBySide", {kLeft, kRight}, -1, {711, 370}},
        PlacementRow{"AMonitorLeftOfThePrimary", {kLeft, kLeftOfPrimary}, -1, {711, 370}},
        // The shell names the monitor it started the program from.
        PlacementRow{"StartedFromTheRightMonitor", {kLeft, kRight}, 1, {2631, 370}},
        PlacementRow{"StartedFromTheLeftMonitor", {kLeft, kLeftOfPrimary}, 1, {-889, 362}}),
    [](const testing::TestParamInfo<PlacementRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ui
