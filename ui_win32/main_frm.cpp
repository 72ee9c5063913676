// The updater window; see main_frm.h.
#include "ui_win32/main_frm.h"

#include <utility>

#include "display/screen_scale.h"
#include "display/window_description.h"
#include "display/window_placement.h"
#include "ui_win32/answering_pause.h"
#include "ui_win32/application.h"
#include "ui_win32/colour.h"
#include "ui_win32/message_box.h"
#include "ui_win32/monitor_calls.h"
#include "ui_win32/resource_ids.h"
#include "update/exceptions.h"
#include "update/platform/busy_retry.h"
#include "update/platform/utf16_text.h"

namespace ui {

TUpdaterMainFrm* UpdaterMainFrm = nullptr;

namespace {

HFONT MakeFont(const display::Font& described) {
  return ::CreateFontW(-described.pixel_height, 0, 0, 0, described.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, update::ToUtf16(described.family).c_str());
}

// A label as described at dpi, its font the one the window made for labels.
std::unique_ptr<TLabel> MakeLabel(TPanel* panel, const display::ControlDescription& described, int dpi,
                                  HFONT font) {
  const display::Bounds at = display::Scaled(described.bounds, dpi);
  auto label = std::make_unique<TLabel>(panel, at.left, at.top, font, ToTextColour(described.colour));
  label->SetCaption(described.text);
  return label;
}

// The wordmark drawn at build time: width and height, then premultiplied BGRA pixels.
void LoadLogo(TImage& image) {
  HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(UPDATER_LOGO), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (found == nullptr) return;
  const DWORD size = ::SizeofResource(nullptr, found);
  const auto* data = static_cast<const std::uint8_t*>(::LockResource(::LoadResource(nullptr, found)));
  if (data == nullptr || size < 8) return;
  auto word = [data](int at) {
    return static_cast<int>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24);
  };
  const int width = word(0), height = word(4);
  if (width <= 0 || height <= 0 || size - 8 != std::uint64_t{4} * width * height) return;
  image.SetPicture(width, height, data + 8);
}

// WM_DPICHANGED, which Windows 8.1 and later send a per-monitor aware window (XP's headers lack it).
constexpr UINT kDpiChanged = 0x02E0;

}  // namespace

int StartupShowCommand() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  ::GetStartupInfoW(&startup);
  if ((startup.dwFlags & STARTF_USESHOWWINDOW) == 0) return SW_SHOWNORMAL;
  switch (startup.wShowWindow) {
    case SW_SHOWMINNOACTIVE:
      return SW_SHOWMINNOACTIVE;
    case SW_SHOWMAXIMIZED:
      return SW_SHOWMAXIMIZED;
    default:
      return SW_SHOWNORMAL;
  }
}

TUpdaterMainFrm::TUpdaterMainFrm(int dpi)
    : dpi_(dpi),
      window_font_(MakeFont(display::Scaled(display::kUpdaterWindow.font, dpi))),
      label_font_(MakeFont(display::Scaled(display::kLabelFont, dpi))),
      // The 32-pixel icon of a 96 DPI screen, at the window's DPI.
      icon_(static_cast<HICON>(::LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(UPDATER_ICON), IMAGE_ICON,
                                            display::Scaled(32, dpi), display::Scaled(32, dpi), LR_SHARED))) {
  UpdaterMainFrm = this;
  const std::wstring caption = update::ToUtf16(display::kUpdaterWindow.caption);
  OwnWindowParams params{L"TUpdaterMainFrm"};
  // A borderless popup above ordinary windows, with a taskbar button of its own.
  params.ex_style = WS_EX_TOPMOST | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
  params.style = WS_POPUP | WS_CLIPCHILDREN;
  params.bounds = Placed(display::kFillsTheWindow);
  params.icon = icon_;
  params.text = caption.c_str();
  handle_ = CreateOwnWindow(params, this);
  ::SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(window_font_.get()), FALSE);
  Application().SetMainWindow(handle_);

  CreateProgressPanel();
  CreateHttpClient();
  Timer1 = std::make_unique<TTimer>();
  Timer1->SetInterval(display::kUpdaterWindow.start_delay_ms);
  Timer1->OnTimer = [this] { Timer1Timer(); };
  CreateNoticePanel();
}

TUpdaterMainFrm::~TUpdaterMainFrm() {
  // Destroys every control window before the objects that stand for them go.
  ::DestroyWindow(handle_);
  if (Application().MainWindow() == handle_) Application().SetMainWindow(nullptr);
  if (UpdaterMainFrm == this) UpdaterMainFrm = nullptr;
}

RECT TUpdaterMainFrm::Placed(const display::Bounds& designed) const {
  const display::Bounds b = display::Scaled(designed, dpi_);
  return {b.left, b.top, b.left + b.width, b.top + b.height};
}

void TUpdaterMainFrm::CreateProgressPanel() {
  Panel1 = std::make_unique<TPanel>(handle_, 0, true);
  ProgressBar1 = std::make_unique<TProgressBar>(Panel1.get(), Placed(display::kProgressBar1.bounds));
  Image1 = std::make_unique<TImage>(Panel1.get(), Placed(display::kImage1.bounds));
  LoadLogo(*Image1);
  Label1 = MakeLabel(Panel1.get(), display::kLabel1, dpi_, label_font_.get());
  Label2 = MakeLabel(Panel1.get(), display::kLabel2, dpi_, label_font_.get());
  Label3 = MakeLabel(Panel1.get(), display::kLabel3, dpi_, label_font_.get());
}

void TUpdaterMainFrm::CreateNoticePanel() {
  Panel2 = std::make_unique<TPanel>(handle_, 1, false);
  Label4 = MakeLabel(Panel2.get(), display::kLabel4, dpi_, label_font_.get());
  Label5 = MakeLabel(Panel2.get(), display::kLabel5, dpi_, label_font_.get());
  Label6 = MakeLabel(Panel2.get(), display::kLabel6, dpi_, label_font_.get());
  Edit1 = std::make_unique<TEdit>(Panel2.get(), Placed(display::kEdit1.bounds), kEdit1Id, label_font_.get(),
                                  ToTextColour(display::kEdit1.colour));
  Edit1->SetText(display::kEdit1.text);
  Button1 = std::make_unique<TButton>(Panel2.get(), Placed(display::kButton1.bounds), kButton1Id,
                                      window_font_.get(), display::kButton1.text);
}

void TUpdaterMainFrm::ChangeDpi(int dpi, const RECT& suggested) {
  dpi_ = dpi;
  // The controls take the new fonts before the old ones go.
  GdiObject<HFONT> window_font(MakeFont(display::Scaled(display::kUpdaterWindow.font, dpi)));
  GdiObject<HFONT> label_font(MakeFont(display::Scaled(display::kLabelFont, dpi)));
  ::SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(window_font.get()), FALSE);
  const auto move = [this](HWND control, const display::Bounds& designed, HFONT font) {
    const RECT r = Placed(designed);
    ::MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    if (font != nullptr) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  };
  move(ProgressBar1->Handle(), display::kProgressBar1.bounds, nullptr);
  Image1->SetBounds(Placed(display::kImage1.bounds));
  const std::pair<TLabel*, const display::ControlDescription*> labels[] = {
      {Label1.get(), &display::kLabel1}, {Label2.get(), &display::kLabel2}, {Label3.get(), &display::kLabel3},
      {Label4.get(), &display::kLabel4}, {Label5.get(), &display::kLabel5}, {Label6.get(), &display::kLabel6},
  };
  for (const auto& [label, described] : labels) {
    const display::Bounds at = display::Scaled(described->bounds, dpi);
    label->Place(at.left, at.top, label_font.get());
  }
  move(Edit1->Handle(), display::kEdit1.bounds, label_font.get());
  move(Button1->Handle(), display::kButton1.bounds, window_font.get());
  window_font_ = std::move(window_font);
  label_font_ = std::move(label_font);
  // Where Windows suggests, at the size the window description gives; the panels follow (WM_SIZE).
  const RECT whole = Placed(display::kFillsTheWindow);
  ::SetWindowPos(handle_, nullptr, suggested.left, suggested.top, whole.right, whole.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  ::InvalidateRect(handle_, nullptr, TRUE);
}

void TUpdaterMainFrm::CreateHttpClient() {
  NetHTTPClient1 = std::make_unique<update::TNetHTTPClient>();
  NetHTTPClient1->OnReceiveData = [this](const void* sender, std::int64_t length, std::int64_t count,
                                         bool& abort) {
    NetHTTPClient1ReceiveData(sender, length, count, abort);
  };
  // Keeps the window painted and answering while the probe runs and while a block is awaited.
  NetHTTPClient1->OnIdle = [this] { ProcessMessages(); };
  steps_ = update::RealUpdateSteps(*NetHTTPClient1);
}

void TUpdaterMainFrm::show() {
  std::exception_ptr failure;
  try {
    FormShow();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!placed_) PlaceOnDesktop();
  ::ShowWindow(handle_, StartupShowCommand());
  ::UpdateWindow(handle_);
  if (failure) Application().HandleException(failure);
}

void TUpdaterMainFrm::PlaceOnDesktop() {
  placed_ = true;
  const display::Point origin =
      WindowOrigin(SystemMonitorCalls(), display::Scaled(display::kUpdaterWindow.width, dpi_),
                   display::Scaled(display::kUpdaterWindow.height, dpi_));
  ::SetWindowPos(handle_, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TUpdaterMainFrm::Activated() {
  HWND focus = ::GetFocus();
  if (focus != nullptr && ::IsChild(handle_, focus)) return;
  auto usable = [this](HWND control) {
    return control != nullptr && ::IsWindow(control) && ::IsChild(handle_, control) &&
           ::IsWindowVisible(control) && ::IsWindowEnabled(control);
  };
  if (usable(last_focus_)) {
    ::SetFocus(last_focus_);
    return;
  }
  // The first tab stop that can take the focus; none (the progress panel): the window itself.
  HWND first = ::GetNextDlgTabItem(handle_, nullptr, FALSE);
  if (usable(first) && (::GetWindowLongPtrW(first, GWL_STYLE) & WS_TABSTOP) != 0) {
    ::SetFocus(first);
  } else {
    ::SetFocus(handle_);
  }
}

LRESULT TUpdaterMainFrm::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the panels cover the whole client area
    case kDpiChanged:
      ChangeDpi(LOWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_SIZE: {
      // Maximised, the panels still fill the window; the controls keep their places.
      const int width = LOWORD(lparam), height = HIWORD(lparam);
      if (Panel1) ::MoveWindow(Panel1->Handle(), 0, 0, width, height, TRUE);
      if (Panel2) ::MoveWindow(Panel2->Handle(), 0, 0, width, height, TRUE);
      return 0;
    }
    case WM_ACTIVATE: {
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        last_focus_ = focus != nullptr && ::IsChild(handle_, focus) ? focus : nullptr;
        return 0;
      }
      ::DefWindowProcW(window, message, wparam, lparam);
      Activated();
      return 0;
    }
    case DM_GETDEFID:
      // No default button; Enter on the focused OK button presses it, as on any push button.
      if (Button1 && ::GetFocus() == Button1->Handle()) return MAKELRESULT(kButton1Id, DC_HASDEFID);
      return 0;
    case WM_COMMAND:
      // The button's click, or Enter on it; Enter and Escape elsewhere (IDOK, IDCANCEL) do nothing.
      if (LOWORD(wparam) == kButton1Id && HIWORD(wparam) == BN_CLICKED) Button1Click();
      return 0;
    case WM_CLOSE:
      // A close request asks nothing and hides nothing: it only requests the quit.
      Application().Terminate();
      return 0;
    case WM_QUERYENDSESSION:
      // Not while the commit waits for a file: the session ends once the commit is over.
      if (PausingTheCommit()) return FALSE;
      return ::DefWindowProcW(window, message, wparam, lparam);
    case WM_ENDSESSION:
      // The session ends (every program agreed to WM_QUERYENDSESSION, which an installation under
      // way holds up, as it takes no messages): a probe or download in progress is abandoned with
      // nothing written, and the program ends.
      if (wparam) {
        Application().EndSession();
        Application().Terminate();
      }
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

void TUpdaterMainFrm::FormShow() { Timer1->SetEnabled(true); }

void TUpdaterMainFrm::Timer1Timer() {
  Timer1->SetEnabled(false);
  AutoUpdate();
}

void TUpdaterMainFrm::Button1Click() { Application().Terminate(); }

void TUpdaterMainFrm::AutoUpdate() {
  const update::platform::ScopedBusyPause answering(PauseAnswering);
  outcome_ = update::AutoUpdate(*this, steps_).outcome;
}

void TUpdaterMainFrm::ProcessMessages() {
  Application().ProcessMessages();
  event_pace_.Processed(display::EventPace::Clock::now());
  EndTransferIfSessionEnds();
}

void TUpdaterMainFrm::EndTransferIfSessionEnds() {
  if (Application().SessionEnding()) throw update::EAbort("Operation aborted");
}

void TUpdaterMainFrm::NetHTTPClient1ReceiveData(const void*, std::int64_t AContentLength,
                                                std::int64_t AReadCount, bool&) {
  // Keyboard or mouse input, or a message posted or sent to the thread (a close request among
  // them), is handled at once; repainting the bar and the percentage waits at most a frame.
  const bool input_waiting = HIWORD(::GetQueueStatus(QS_INPUT | QS_POSTMESSAGE | QS_SENDMESSAGE)) != 0;
  if (event_pace_.Due(display::EventPace::Clock::now(), input_waiting)) ProcessMessages();
  EndTransferIfSessionEnds();
  const std::string text = progress_.OnReceiveData(ProgressBar1->Range(), AContentLength, AReadCount);
  ProgressBar1->Show(progress_.Busy());
  if (Label3->Caption() != text) Label3->SetCaption(text);
}

void TUpdaterMainFrm::ShowNotice() {
  Panel1->SetVisible(false);
  Panel2->SetVisible(true);
}

void TUpdaterMainFrm::SetProgressMin(std::int32_t min) { ProgressBar1->SetMin(min); }

void TUpdaterMainFrm::SetProgressMax(std::int32_t max) { ProgressBar1->SetMax(max); }

void TUpdaterMainFrm::ShowMessage(const std::string& text) {
  ui::ShowMessage(handle_, Application().Title(), text);
}

void TUpdaterMainFrm::Terminate() { Application().Terminate(); }

}  // namespace ui
