// Our window classes; see window_class.h.
#include "ui_win32/window_class.h"

#include <set>
#include <string>

#include "ui_win32/application.h"
#include "update/exceptions.h"
#include "update/platform/platform.h"

namespace ui {
namespace {

// Routes messages of the program's own windows to C++ objects. CreateOwnWindow registers the class
// if needed and passes the target as creation parameter; WM_NCCREATE stores it in the window's
// user data, where later messages find it, and WM_NCDESTROY clears it. Messages that come before
// or after that span get default handling. CreateControl makes system controls, which keep their
// own window procedure and have no target.
LRESULT CALLBACK RoutingProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* target = reinterpret_cast<MessageTarget*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (target == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    // The object may be gone before its window: nothing reaches it after this.
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  return Guarded([&] { return target->HandleMessage(window, message, wparam, lparam); });
}

void RegisterOnce(const OwnWindowParams& params) {
  static std::set<std::wstring> registered;
  // The first registration fixes the class for the whole run: a later window of the same class
  // name shares its icon, whatever its own params say.
  if (!registered.insert(params.class_name).second) return;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = RoutingProcedure;
  window_class.hInstance = ModuleInstance();
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.hIcon = params.icon;
  window_class.hIconSm = params.icon;
  window_class.lpszClassName = params.class_name;
  if (::RegisterClassExW(&window_class) == 0) {
    // Forget the name again, or the next attempt would skip registration and fail when creating
    // the window.
    registered.erase(params.class_name);
    throw update::EOutOfResources(update::platform::SystemErrorText(static_cast<int>(::GetLastError())));
  }
}

}  // namespace

HINSTANCE ModuleInstance() { return ::GetModuleHandleW(nullptr); }

// Messages reach the target before this returns, while the handle its constructor is about to
// store is still unset; handlers that can run that early must use their window argument. The
// target has to be a MessageTarget pointer, as the routing procedure casts it back from void to
// exactly that type.
HWND CreateOwnWindow(const OwnWindowParams& params, MessageTarget* target) {
  RegisterOnce(params);
  const RECT& r = params.bounds;
  HWND window =
      ::CreateWindowExW(params.ex_style, params.class_name, params.text, params.style, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, params.parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(params.id)), ModuleInstance(), target);
  if (window == nullptr) {
    throw update::EOutOfResources(update::platform::SystemErrorText(static_cast<int>(::GetLastError())));
  }
  return window;
}

// Adds WS_CHILD and WS_VISIBLE itself, so callers pass only the extra styles. For a child window
// the menu argument carries the control's id, which comes back in WM_COMMAND.
HWND CreateControl(const wchar_t* class_name, DWORD ex_style, DWORD style, const RECT& bounds, HWND parent,
                   int id, const wchar_t* text) {
  HWND control =
      ::CreateWindowExW(ex_style, class_name, text, style | WS_CHILD | WS_VISIBLE, bounds.left, bounds.top,
                        bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ModuleInstance(), nullptr);
  if (control == nullptr) {
    throw update::EOutOfResources(update::platform::SystemErrorText(static_cast<int>(::GetLastError())));
  }
  return control;
}

}  // namespace ui
