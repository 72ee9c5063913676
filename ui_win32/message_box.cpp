// Message boxes; see message_box.h.
#include "ui_win32/message_box.h"

#include "update/platform/utf16_text.h"

namespace ui {
namespace {

// Both public functions go through one helper that converts the UTF-8 strings to UTF-16 and blocks
// until the box is closed, so the local wide strings stay valid throughout; only the icon flag
// differs.
void ShowBox(HWND owner, const std::string& title, const std::string& text, UINT icon) {
  const std::wstring caption = update::ToUtf16(title);
  const std::wstring body = update::ToUtf16(text);
  ::MessageBoxW(owner, body.c_str(), caption.c_str(), MB_OK | icon);
}

}  // namespace

void ShowMessage(HWND owner, const std::string& title, const std::string& text) {
  ShowBox(owner, title, text, 0);
}

void ShowErrorBox(HWND owner, const std::string& title, const std::string& text) {
  ShowBox(owner, title, text, MB_ICONSTOP);
}

}  // namespace ui
