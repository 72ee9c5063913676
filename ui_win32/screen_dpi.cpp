// See screen_dpi.h. The per-monitor calls come from Windows 8.1 and later, so they are looked up
// while the program runs: as imports, they would keep it from loading on the systems it serves.
#include "ui_win32/screen_dpi.h"

#include <windows.h>

#include "display/screen_scale.h"

namespace ui {
namespace {

// The address of an exported function as its type; -Wcast-function-type accepts a detour through
// void (*)().
template <typename Function>
Function Lookup(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

// The effective DPI of the monitor at the centre of the desktop, where the window is shown; 0 where
// the system has no per-monitor DPI.
int MonitorDpiAtTheCentre() {
  using LoadLibraryExFunction = HMODULE(WINAPI*)(LPCWSTR, HANDLE, DWORD);
  using MonitorFromPointFunction = HMONITOR(WINAPI*)(POINT, DWORD);
  using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  constexpr DWORD kSearchSystem32 = 0x00000800;    // LOAD_LIBRARY_SEARCH_SYSTEM32
  constexpr DWORD kDefaultToPrimary = 0x00000001;  // MONITOR_DEFAULTTOPRIMARY
  constexpr int kEffectiveDpi = 0;                 // MDT_EFFECTIVE_DPI
  const auto load = Lookup<LoadLibraryExFunction>(::GetModuleHandleW(L"kernel32.dll"), "LoadLibraryExW");
  const auto monitor_at =
      Lookup<MonitorFromPointFunction>(::GetModuleHandleW(L"user32.dll"), "MonitorFromPoint");
  if (load == nullptr || monitor_at == nullptr) return 0;
  // The system's own copy only: a Windows that does not know the flag refuses it, and has no
  // shcore.dll anyway.
  HMODULE shcore = load(L"shcore.dll", nullptr, kSearchSystem32);
  if (shcore == nullptr) return 0;
  int dpi = 0;
  if (const auto dpi_for_monitor = Lookup<GetDpiForMonitorFunction>(shcore, "GetDpiForMonitor")) {
    const POINT centre{::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN) / 2,
                       ::GetSystemMetrics(SM_YVIRTUALSCREEN) + ::GetSystemMetrics(SM_CYVIRTUALSCREEN) / 2};
    UINT x = 0, y = 0;
    if (SUCCEEDED(dpi_for_monitor(monitor_at(centre, kDefaultToPrimary), kEffectiveDpi, &x, &y))) {
      dpi = static_cast<int>(x);
    }
  }
  ::FreeLibrary(shcore);
  return dpi;
}

}  // namespace

int ScreenDpi() {
  if (const int monitor = MonitorDpiAtTheCentre(); monitor > 0) return monitor;
  HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return display::kDesignDpi;
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : display::kDesignDpi;
}

}  // namespace ui
