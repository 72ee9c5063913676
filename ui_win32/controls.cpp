// The small controls; see controls.h.
#include "ui_win32/controls.h"

#include <commctrl.h>

#include <algorithm>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/platform/utf16_text.h"

namespace ui {
namespace {

constexpr UINT kTextFormat = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;

// The text's extent in font, as the label's width and height.
SIZE TextSize(HWND window, HFONT font, const std::wstring& text) {
  HDC dc = ::GetDC(window);
  RECT r{0, 0, 0, 0};
  {
    SelectedObject selected(dc, font);
    if (text.empty()) {
      TEXTMETRICW metrics;
      ::GetTextMetricsW(dc, &metrics);
      r.bottom = metrics.tmHeight;
    } else {
      ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, kTextFormat | DT_CALCRECT);
    }
  }
  ::ReleaseDC(window, dc);
  return {r.right - r.left, r.bottom - r.top};
}

// Controls are subclassed through their window procedure (SetWindowLongPtrW, CallWindowProcW: in
// every Windows' user32), not comctl32's SetWindowSubclass, which only comctl32 version 6 exports
// by name: a manifest beside the program that activates an older comctl32 must not keep the
// program from loading. The control's own procedure is kept in a property of the control.
constexpr wchar_t kOwnProcedure[] = L"UpdaterOwnProcedure";

void Subclass(HWND window, WNDPROC procedure) {
  const LONG_PTR own = ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
  ::SetPropW(window, kOwnProcedure, reinterpret_cast<HANDLE>(own));
}

// The control's own procedure for message; the property goes with the control's last message.
LRESULT CallOwnProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto own = reinterpret_cast<WNDPROC>(::GetPropW(window, kOwnProcedure));
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
    ::RemovePropW(window, kOwnProcedure);
  }
  return ::CallWindowProcW(own, window, message, wparam, lparam);
}

// Keeps the edit box from selecting its whole text when Tab brings the focus to it.
LRESULT CALLBACK NoSelectOnFocus(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const LRESULT result = CallOwnProcedure(window, message, wparam, lparam);
  if (message == WM_GETDLGCODE) return result & ~static_cast<LRESULT>(DLGC_HASSETSEL);
  return result;
}

// The default-button look follows the focus: Enter presses the button only while it has the focus.
// Whoever sets the look is overruled (the dialog manager gives it on Tab and takes it back on its
// own terms, never when a click moves the focus elsewhere), and each focus change sets it afresh.
LRESULT CALLBACK DefaultLookWithFocus(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case BM_SETSTYLE: {
      const WPARAM look = ::GetFocus() == window ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
      return CallOwnProcedure(window, message, (wparam & ~WPARAM{BS_TYPEMASK}) | look, lparam);
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      const LRESULT result = CallOwnProcedure(window, message, wparam, lparam);
      ::SendMessageW(window, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      return result;
    }
    default:
      return CallOwnProcedure(window, message, wparam, lparam);
  }
}

}  // namespace

std::string WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return update::ToUtf8(text);
}

TLabel::TLabel(TPanel* panel, int left, int top, HFONT font, COLORREF colour)
    : panel_(panel), font_(font), colour_(colour) {
  bounds_ = {left, top, left, top};
  panel_->Add(this);
}

void TLabel::SetCaption(const std::string& text) {
  panel_->Invalidate(bounds_);
  caption_ = update::ToUtf16(text);
  const SIZE size = TextSize(panel_->Handle(), font_, caption_);
  bounds_.right = bounds_.left + size.cx;
  bounds_.bottom = bounds_.top + size.cy;
  panel_->Invalidate(bounds_);
}

void TLabel::Place(int left, int top, HFONT font) {
  panel_->Invalidate(bounds_);
  font_ = font;
  bounds_ = {left, top, left, top};
  SetCaption(Caption());
}

std::string TLabel::Caption() const { return update::ToUtf8(caption_); }

COLORREF TLabel::Colour() const { return colour_ == CLR_INVALID ? ::GetSysColor(COLOR_WINDOWTEXT) : colour_; }

void TLabel::Paint(HDC dc) {
  SelectedObject selected(dc, font_);
  ::SetTextColor(dc, Colour());
  ::SetBkMode(dc, TRANSPARENT);
  RECT r = bounds_;
  ::DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &r, kTextFormat);
}

TImage::TImage(TPanel* panel, const RECT& bounds) : panel_(panel) {
  bounds_ = bounds;
  panel_->Add(this);
}

void TImage::SetBounds(const RECT& bounds) {
  panel_->Invalidate(bounds_);
  bounds_ = bounds;
  panel_->Invalidate(bounds_);
}

void TImage::SetPicture(int width, int height, const std::uint8_t* pixels) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  GdiObject<HBITMAP> bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (bitmap.get() == nullptr) throw update::EOutOfResources(update::kOutOfSystemResources);
  std::copy(pixels, pixels + std::size_t{4} * width * height, static_cast<std::uint8_t*>(bits));
  bitmap_ = std::move(bitmap);
  width_ = width;
  height_ = height;
  panel_->Invalidate(bounds_);
}

void TImage::Paint(HDC dc) {
  if (bitmap_.get() == nullptr) return;
  HDC source = ::CreateCompatibleDC(dc);
  {
    SelectedObject selected(source, bitmap_.get());
    // Stretched to the bounds whatever the picture's proportions; alpha over what is beneath.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::SetStretchBltMode(dc, HALFTONE);
    ::AlphaBlend(dc, bounds_.left, bounds_.top, bounds_.right - bounds_.left, bounds_.bottom - bounds_.top,
                 source, 0, 0, width_, height_, blend);
  }
  ::DeleteDC(source);
}

TEdit::TEdit(TPanel* panel, const RECT& bounds, int id, HFONT font, COLORREF colour)
    : handle_(CreateControl(WC_EDITW, WS_EX_CLIENTEDGE, WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL | ES_LEFT,
                            bounds, panel->Handle(), id, L"")) {
  ::SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  Subclass(handle_, NoSelectOnFocus);
  // A read-only box asks its parent for colours as a static control does: red on the window colour.
  panel->SetControlColours(handle_, colour, ::GetSysColor(COLOR_WINDOW));
}

std::string TEdit::Text() const { return WindowText(handle_); }

void TEdit::SetText(const std::string& text) {
  const std::wstring wide = update::ToUtf16(text);
  ::SetWindowTextW(handle_, wide.c_str());
}

TButton::TButton(TPanel* panel, const RECT& bounds, int id, HFONT font, const std::string& caption)
    : handle_(CreateControl(WC_BUTTONW, 0, WS_TABSTOP | BS_PUSHBUTTON, bounds, panel->Handle(), id,
                            update::ToUtf16(caption).c_str())),
      id_(id) {
  ::SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  Subclass(handle_, DefaultLookWithFocus);
}

std::string TButton::Caption() const { return WindowText(handle_); }

}  // namespace ui
