// The window's small controls: the label that sizes itself to its text and the stretched picture
// (both drawn by their panel, no windows of their own), the read-only address box and the button.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui_win32/gdi_object.h"
#include "ui_win32/panel.h"

namespace ui {

// Grows and shrinks to its text from a fixed left edge; one line, left-aligned, over the white.
class TLabel : public TGraphicControl {
 public:
  // colour CLR_INVALID: the system's window-text colour. The font stays the caller's.
  TLabel(TPanel* panel, int left, int top, HFONT font, COLORREF colour);

  void SetCaption(const std::string& text);  // UTF-8
  std::string Caption() const;
  HFONT Font() const { return font_; }
  // Moves the label and draws it in font from now on (a new DPI), sized to its text again.
  void Place(int left, int top, HFONT font);
  // The colour the text is drawn in.
  COLORREF Colour() const;

  void Paint(HDC dc) override;

 private:
  TPanel* panel_;
  HFONT font_;
  COLORREF colour_;
  std::wstring caption_;
};

// A picture stretched to its bounds, its alpha blended over the panel's white.
class TImage : public TGraphicControl {
 public:
  TImage(TPanel* panel, const RECT& bounds);
  void SetBounds(const RECT& bounds);
  // width x height premultiplied BGRA pixels, top row first.
  void SetPicture(int width, int height, const std::uint8_t* pixels);
  int PictureWidth() const { return width_; }
  int PictureHeight() const { return height_; }

  void Paint(HDC dc) override;

 private:
  TPanel* panel_;
  GdiObject<HBITMAP> bitmap_;
  int width_ = 0;
  int height_ = 0;
};

// The single-line address box: read-only, yet the caret, selection and copying work; taking the
// focus selects nothing.
class TEdit {
 public:
  TEdit(TPanel* panel, const RECT& bounds, int id, HFONT font, COLORREF colour);
  HWND Handle() const { return handle_; }
  std::string Text() const;
  void SetText(const std::string& text);

 private:
  HWND handle_;
};

// A push button with the default-button look only while it has the focus, when Enter presses it.
class TButton {
 public:
  TButton(TPanel* panel, const RECT& bounds, int id, HFONT font, const std::string& caption);
  HWND Handle() const { return handle_; }
  int Id() const { return id_; }
  std::string Caption() const;

 private:
  HWND handle_;
  int id_;
};

// A system control's text as UTF-8.
std::string WindowText(HWND window);

}  // namespace ui
