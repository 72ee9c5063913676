// The program's two message boxes, both the system's, modal to the window, with one OK button and
// the application title as caption: the run's report (no icon) and the default error display
// (stop icon). Texts are UTF-8.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

void ShowMessage(HWND owner, const std::string& title, const std::string& text);
void ShowErrorBox(HWND owner, const std::string& title, const std::string& text);

}  // namespace ui
