// Reading a program's windows and the system's message boxes from outside, as a user sees them:
// caption, text, icon and buttons. Windows build only; shared by the window's tests and the program's.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ui_win32/controls.h"
#include "update/platform/utf16_text.h"

namespace testing_support {

// What a message box showed before the catcher pressed its button.
struct SeenBox {
  std::string caption;
  std::string text;
  bool icon = false;
  std::vector<std::string> buttons;
  HWND owner = nullptr;
};

inline std::string ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return update::ToUtf8(name);
}

// The visible top-level window of process with class class_name and, unless empty, that caption.
inline HWND WindowOf(DWORD process, const std::string& class_name, const std::string& caption = {}) {
  struct Search {
    DWORD process;
    const std::string& class_name;
    const std::string& caption;
    HWND found = nullptr;
    // A named callback: window enumeration calls back with the system's calling convention.
    static BOOL CALLBACK Visit(HWND window, LPARAM data) {
      auto* s = reinterpret_cast<Search*>(data);
      DWORD owner = 0;
      ::GetWindowThreadProcessId(window, &owner);
      if (owner != s->process || !::IsWindowVisible(window) || ClassOf(window) != s->class_name ||
          (!s->caption.empty() && ui::WindowText(window) != s->caption))
        return TRUE;
      s->found = window;
      return FALSE;
    }
  } search{process, class_name, caption};
  ::EnumWindows(Search::Visit, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Reads one open box: its text, buttons and whether it shows an icon.
inline SeenBox ReadBox(HWND box, const std::string& caption) {
  SeenBox seen{caption, {}, false, {}, ::GetWindow(box, GW_OWNER)};
  for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child)) continue;
    const std::string kind = ClassOf(child);
    const LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE);
    if (kind == "Button") {
      seen.buttons.push_back(ui::WindowText(child));
    } else if (kind == "Static" && (style & SS_TYPEMASK) == SS_ICON) {
      seen.icon = ::SendMessageW(child, STM_GETICON, 0, 0) != 0;
    } else if (kind == "Static" && ::GetDlgCtrlID(child) == 0xFFFF) {
      seen.text = ui::WindowText(child);
    }
  }
  return seen;
}

}  // namespace testing_support
