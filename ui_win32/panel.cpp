// The panel; see panel.h.
#include "ui_win32/panel.h"

#include "ui_win32/colour.h"
#include "ui_win32/gdi_object.h"

namespace ui {
namespace {

// Turns window messages into painting, colour answers and forwarded commands. Add and
// SetControlColours fill two lists; Paint walks the first, ColourControl searches the second.
// Graphic controls are held as plain pointers the panel does not own, so one that has been added
// must stay alive as long as the panel can still paint.
constexpr COLORREF kWhite = ToColorRef(display::kUpdaterWindow.background);

// One rectangle of 1-pixel lines: top and left in one colour, bottom and right in the other.
void Bevel(HDC dc, RECT r, COLORREF top_left, COLORREF bottom_right) {
  auto line = [dc](int x, int y, int width, int height, COLORREF colour) {
    // An opaque ExtTextOutW with no text fills the rectangle with the background colour, so no
    // brush has to be created or freed.
    const RECT part{x, y, x + width, y + height};
    ::SetBkColor(dc, colour);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &part, nullptr, 0, nullptr);
  };
  const int width = r.right - r.left, height = r.bottom - r.top;
  line(r.left, r.top, width, 1, top_left);
  line(r.left, r.top, 1, height, top_left);
  // RECT's right and bottom are exclusive, hence the - 1: in a 100 by 50 rectangle at the origin
  // these lines lie at y = 49 and x = 99. Drawn last, they also take the top-right and bottom-left
  // corner pixels.
  line(r.left, r.bottom - 1, width, 1, bottom_right);
  line(r.right - 1, r.top, 1, height, bottom_right);
}

}  // namespace

TPanel::TPanel(HWND parent, int tab_order, bool visible) {
  RECT client;
  ::GetClientRect(parent, &client);
  OwnWindowParams params{L"TPanel"};
  params.ex_style = WS_EX_CLIENTEDGE | WS_EX_CONTROLPARENT;
  // WS_CLIPCHILDREN keeps the background fill in Paint from drawing over the child windows, which
  // would otherwise flicker.
  params.style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0);
  params.bounds = client;
  params.parent = parent;
  params.id = tab_order + 1;
  handle_ = CreateOwnWindow(params, this);
}

void TPanel::SetVisible(bool visible) { ::ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE); }

// Reads the panel's own style bit, so a shown panel counts as visible even while its parent window
// is still hidden; IsWindowVisible would say no.
bool TPanel::Visible() const { return (::GetWindowLongPtrW(handle_, GWL_STYLE) & WS_VISIBLE) != 0; }

void TPanel::Invalidate(const RECT& rect) { ::InvalidateRect(handle_, &rect, TRUE); }

// Register a control once: ColourControl stops at the first entry that matches, so a second entry
// for the same control would have no effect.
void TPanel::SetControlColours(HWND control, COLORREF text, COLORREF background) {
  colours_.push_back({control, text, background});
}

LRESULT TPanel::ColourControl(HDC dc, HWND control) {
  for (const ControlColours& c : colours_) {
    if (c.control != control) continue;
    ::SetTextColor(dc, c.text == CLR_INVALID ? ::GetSysColor(COLOR_WINDOWTEXT) : c.text);
    if (c.background == CLR_INVALID) {
      ::SetBkColor(dc, kWhite);
      // Stock and system colour brushes belong to the system, so the caller gets one it need not
      // delete.
      return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
    }
    ::SetBkColor(dc, c.background);
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
  }
  // Everything else (the button's surroundings) stands on the panel's white.
  ::SetBkColor(dc, kWhite);
  return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
}

void TPanel::Paint() {
  PAINTSTRUCT paint;
  // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
  HDC dc = ::BeginPaint(handle_, &paint);
  RECT client;
  ::GetClientRect(handle_, &client);
  ::SetBkColor(dc, kWhite);
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &paint.rcPaint, nullptr, 0, nullptr);
  // Outer and inner raised bevels, each one pixel, with no gap, inside the system's client edge.
  const COLORREF highlight = ::GetSysColor(COLOR_BTNHIGHLIGHT), shadow = ::GetSysColor(COLOR_BTNSHADOW);
  Bevel(dc, client, highlight, shadow);
  Bevel(dc, RECT{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1}, highlight, shadow);
  // Runs after the background and bevels so the controls end up on top, in the order they were
  // added. Those outside the area to repaint are skipped.
  for (TGraphicControl* control : graphics_) {
    RECT overlap;
    if (::IntersectRect(&overlap, &paint.rcPaint, &control->Bounds())) control->Paint(dc);
  }
  ::EndPaint(handle_, &paint);
}

LRESULT TPanel::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // Paint fills the background itself, so nothing flickers
    case WM_PAINT:
      Paint();
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      return ColourControl(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_COMMAND:
      // Button clicks belong to the window, which owns the handlers.
      return ::SendMessageW(::GetParent(window), message, wparam, lparam);
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace ui
