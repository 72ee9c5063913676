// Windows of our own classes: each is created for a C++ object, and its window procedure hands
// every message to that object, with failures going to the default error display.
#pragma once

#include <windows.h>

namespace ui {

class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  // The object's answer to one message; DefWindowProcW for what it does not handle.
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
};

struct OwnWindowParams {
  const wchar_t* class_name;
  DWORD ex_style = 0;
  DWORD style = 0;
  RECT bounds{};  // left, top, right, bottom in the parent's client area
  HWND parent = nullptr;
  int id = 0;            // a child's identifier
  HICON icon = nullptr;  // the class's icon, for a top-level window
  const wchar_t* text = L"";
};

// Registers the class on first use and creates the window; throws update::Exception when the
// system refuses.
HWND CreateOwnWindow(const OwnWindowParams& params, MessageTarget* target);

// One of the system's controls (EDIT, BUTTON, the progress bar) as a child.
HWND CreateControl(const wchar_t* class_name, DWORD ex_style, DWORD style, const RECT& bounds, HWND parent,
                   int id, const wchar_t* text);

// The module the program's resources live in.
HINSTANCE ModuleInstance();

}  // namespace ui
