// A white panel with the system's sunken client edge and two raised 1-pixel bevels inside it. Its
// client area starts inside the edge, so children are placed from there, as the layout means it.
// It paints the controls that are no windows of their own (labels, the picture), gives its
// labels' and edit box's colours to the system's controls, and passes their commands up.
#pragma once

#include <windows.h>

#include <vector>

#include "ui_win32/window_class.h"

namespace ui {

// A control the panel draws itself, within bounds of its client area.
class TGraphicControl {
 public:
  virtual ~TGraphicControl() = default;
  virtual void Paint(HDC dc) = 0;
  const RECT& Bounds() const { return bounds_; }

 protected:
  RECT bounds_{};
};

class TPanel : public MessageTarget {
 public:
  // A panel filling parent's client area.
  TPanel(HWND parent, int tab_order, bool visible);

  HWND Handle() const { return handle_; }
  void SetVisible(bool visible);
  bool Visible() const;

  void Add(TGraphicControl* control) { graphics_.push_back(control); }
  // Repaints the part of the panel under rect.
  void Invalidate(const RECT& rect);
  // The colours of a system control of this panel: its text colour (CLR_INVALID: the system's
  // window text) and its background (CLR_INVALID: white).
  void SetControlColours(HWND control, COLORREF text, COLORREF background);

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  struct ControlColours {
    HWND control;
    COLORREF text;
    COLORREF background;
  };
  void Paint();
  LRESULT ColourControl(HDC dc, HWND control);

  HWND handle_ = nullptr;
  std::vector<TGraphicControl*> graphics_;
  std::vector<ControlColours> colours_;
};

}  // namespace ui
