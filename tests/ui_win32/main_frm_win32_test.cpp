// The Windows build's updater window, under wine with a display: built as the window description
// says; the notice switch and its OK button; the one run a second after the show; the progress
// display; the message boxes, found by their caption, read and pressed as a user would.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/screen_scale.h"
#include "display/window_description.h"
#include "display/window_placement.h"
#include "tests/support/fake_update.h"
#include "tests/support/progress_cases.h"
#include "tests/support/message_box_reader_win32.h"
#include "ui_win32/application.h"
#include "ui_win32/colour.h"
#include "ui_win32/main_frm.h"
#include "update/build_config.h"
#include "update/exceptions.h"
#include "update/platform/utf16_text.h"

namespace {

using testing_support::ClassOf;
using testing_support::ReadBox;
using testing_support::SeenBox;

// From a thread of its own (a Win32 one: the C++ runtime of this build has no std::thread), finds
// every message box captioned with the application title, records what it shows and presses its OK
// button.
class BoxCatcher {
 public:
  // The thread starts last because Watch uses caption_, stop_, boxes_ and lock_ as soon as it
  // runs. The members have their values before the constructor's body begins, and the lock is made
  // ahead of CreateThread.
  explicit BoxCatcher(const std::string& caption) : caption_(caption) {
    ::InitializeCriticalSection(&lock_);
    thread_ = ::CreateThread(nullptr, 0, Watch, this, 0, nullptr);
  }
  ~BoxCatcher() {
    // Ends both loops in Watch. The wait that follows keeps the lock and the vector alive until
    // the thread has left them, also when a failed ASSERT makes a test return early.
    stop_ = true;
    ::WaitForSingleObject(thread_, INFINITE);
    ::CloseHandle(thread_);
    ::DeleteCriticalSection(&lock_);
  }
  std::vector<SeenBox> Boxes() {
    ::EnterCriticalSection(&lock_);
    // Copied under the lock, since the thread may add a box while the caller is still reading the
    // result.
    std::vector<SeenBox> boxes = boxes_;
    ::LeaveCriticalSection(&lock_);
    return boxes;
  }

 private:
  static DWORD WINAPI Watch(void* self) {
    static_cast<BoxCatcher*>(self)->Watch();
    return 0;
  }
  // Looks for a box about every 20 ms. Reading, storing and pressing OK happen in that order, so
  // by the time the box closes and the test's thread goes on, the record is already in boxes_.
  void Watch() {
    const std::wstring caption = update::ToUtf16(caption_);
    while (!stop_) {
      // #32770 is the system's window class for dialogs, which message boxes use. Class and
      // caption together keep other windows with the same title out.
      HWND box = ::FindWindowW(L"#32770", caption.c_str());
      // A box exists for a moment before it is shown; one that is not visible yet is left for the
      // next round.
      if (box != nullptr && ::IsWindowVisible(box)) {
        // Read before the lock is taken, so that Boxes() does not have to wait while the texts are
        // fetched.
        SeenBox seen = ReadBox(box, caption_);
        ::EnterCriticalSection(&lock_);
        // After OK is posted, the inner loop waits for this window to disappear. Otherwise the
        // next round could find the same box again and record it twice.
        boxes_.push_back(seen);
        ::LeaveCriticalSection(&lock_);
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        while (!stop_ && ::IsWindow(box)) ::Sleep(10);
      }
      ::Sleep(20);
    }
  }

  std::string caption_;
  // Written by the test's thread and read by Watch without the lock, hence atomic.
  std::atomic<bool> stop_{false};
  CRITICAL_SECTION lock_;
  std::vector<SeenBox> boxes_;
  HANDLE thread_ = nullptr;
};

// Handles messages for up to ms milliseconds, or until done() holds.
void Pump(
    int ms, const std::function<bool()>& done = [] { return false; }) {
  // done() is asked before each round, so nothing is handled if it already holds. The wait between
  // rounds ends with new input or after 10 ms, so a condition that changes without a message is
  // noticed too. A handler is not cut short: one that takes long can carry Pump past ms.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end && !done()) {
    ui::Application().ProcessMessages();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// Where a window sits in the updater window's client area.
POINT InWindow(HWND control, HWND window) {
  RECT r;
  ::GetWindowRect(control, &r);
  // The rectangle is in screen coordinates and includes the control's border. If the window's
  // client area begins at x = 100, a control at 112 gives 12.
  POINT p{r.left, r.top};
  ::ScreenToClient(window, &p);
  return p;
}

// The outer size, borders included, unlike GetClientRect, which leaves them out.
SIZE SizeOf(HWND control) {
  RECT r;
  ::GetWindowRect(control, &r);
  return {r.right - r.left, r.bottom - r.top};
}

// Gives back what the font was created with. Which face is really drawn is a different question,
// answered by DrawnFace.
LOGFONTW FontOf(HFONT font) {
  LOGFONTW face{};
  ::GetObjectW(font, sizeof face, &face);
  return face;
}

// The family and style of the face the system draws font with ("Tahoma Bold"): the font itself,
// or what stands in for it.
std::string DrawnFace(HFONT font) {
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ previous = ::SelectObject(dc, font);
  std::string name;
  // The first call, without a buffer, returns the size needed, with room for the names behind the
  // structure. It is 0 for a font that is not an outline font, and the result is then an empty
  // string.
  if (const UINT size = ::GetOutlineTextMetricsW(dc, 0, nullptr); size > 0) {
    std::vector<char> buffer(size);
    auto* metrics = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
    // The name members are declared as pointers but hold byte offsets from the start of the
    // structure, so the offset is turned into a number and added to the buffer's address.
    const auto text = [&](PSTR offset) {
      return update::ToUtf8(
          reinterpret_cast<const wchar_t*>(buffer.data() + reinterpret_cast<std::uintptr_t>(offset)));
    };
    if (::GetOutlineTextMetricsW(dc, size, metrics) != 0)
      name = text(metrics->otmpFamilyName) + " " + text(metrics->otmpStyleName);
  }
  ::SelectObject(dc, previous);
  ::ReleaseDC(nullptr, dc);
  return name;
}

// The height of one line of text in font (23 pixels for Tahoma 19 px bold on Windows; wine's
// fonts and the linked Chinese font make it a little taller).
int LineHeight(HFONT font) {
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ previous = ::SelectObject(dc, font);
  // DT_CALCRECT draws nothing and extends the rectangle to fit the text. The sample mixes Latin
  // and Chinese characters, so a taller linked font counts in the height too.
  RECT r{0, 0, 0, 0};
  ::DrawTextW(dc, L"Zarvo正在", -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  ::SelectObject(dc, previous);
  ::ReleaseDC(nullptr, dc);
  return r.bottom - r.top;
}

// A fresh window whose run takes the fake steps in fake_.
class WindowTest : public ::testing::Test {
 protected:
  // The failure test calls this again for each of its cases. The new window is then made before
  // the old one is destroyed, and the settings in fake_ stay as they are.
  void SetUp() override {
    window_ = std::make_unique<ui::TUpdaterMainFrm>();
    // The first hook feeds a fake block to the window's real receive handler; the other two let
    // the fake read the label and the bar afterwards. They look up window_ when called, so they
    // follow a replaced window.
    window_->SetUpdateSteps(fake_.Steps({
        [this](std::int64_t length, std::int64_t count) {
          bool abort = false;
          window_->NetHTTPClient1ReceiveData(nullptr, length, count, abort);
        },
        [this] { return window_->Label3->Caption(); },
        [this] { return window_->ProgressBar1->Position(); },
    }));
  }

  void TearDown() override {
    // Destroyed here and not with the fixture's members: fake_ is declared after window_ and would
    // otherwise go first, while the window still held its steps. The pump then handles messages
    // that the window left behind.
    window_.reset();
    Pump(20);
  }

  HWND Window() const { return window_->Handle(); }
  bool Visible(HWND window) const { return (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

  // Declared first, so it is made before the window and outlives it.
  ui::TApplication application_{0, nullptr};
  std::unique_ptr<ui::TUpdaterMainFrm> window_;
  testing_support::FakeUpdate fake_;
};

// The window's members under their designed names: a window of their own (panels, system
// controls) or a control their panel draws (the picture, the labels).
struct Member {
  // For a name that is found, either handle or drawn is set, not both. A label sets drawn and
  // label to the same object; the picture sets drawn alone.
  HWND handle = nullptr;
  const ui::TGraphicControl* drawn = nullptr;
  const ui::TLabel* label = nullptr;
};

// Both tables are filled on each call, whatever the name, so the panels and the system controls
// must already exist. An unknown name fails the test without stopping it and gives a Member with
// three null pointers, which callers have to expect.
Member MemberNamed(const ui::TUpdaterMainFrm& w, std::string_view name) {
  const std::pair<const char*, HWND> windows[] = {
      {"Panel1", w.Panel1->Handle()},
      {"Panel2", w.Panel2->Handle()},
      {"ProgressBar1", w.ProgressBar1->Handle()},
      {"Edit1", w.Edit1->Handle()},
      {"Button1", w.Button1->Handle()},
  };
  const std::pair<const char*, const ui::TLabel*> labels[] = {
      {"Label1", w.Label1.get()}, {"Label2", w.Label2.get()}, {"Label3", w.Label3.get()},
      {"Label4", w.Label4.get()}, {"Label5", w.Label5.get()}, {"Label6", w.Label6.get()},
  };
  for (const auto& [member, handle] : windows) {
    if (name == member) return {handle};
  }
  for (const auto& [member, label] : labels) {
    if (name == member) return {nullptr, label, label};
  }
  if (name == "Image1") return {nullptr, w.Image1.get()};
  ADD_FAILURE() << "the window has no member " << name;
  return {};
}

// The described controls of the given kinds.
std::vector<const display::ControlDescription*> Described(std::initializer_list<display::ControlKind> kinds) {
  std::vector<const display::ControlDescription*> found;
  for (const display::ControlDescription* control : display::kControls) {
    if (std::find(kinds.begin(), kinds.end(), control->kind) != kinds.end()) found.push_back(control);
  }
  return found;
}

void ExpectFont(HFONT font, const display::Font& described) {
  const LOGFONTW face = FontOf(font);
  EXPECT_EQ(std::wstring(face.lfFaceName), update::ToUtf16(described.family));
  // A negative lfHeight means the height of the characters and not of the whole cell, so a font of
  // 19 pixels is expected as -19.
  EXPECT_EQ(face.lfHeight, -described.pixel_height);
  EXPECT_EQ(face.lfWeight, described.bold ? FW_BOLD : FW_NORMAL);
}

TEST_F(WindowTest, TheWindowIsABorderlessTopmostPopupWithItsCaptionAndIcon) {
  const LONG_PTR style = ::GetWindowLongPtrW(Window(), GWL_STYLE);
  const LONG_PTR ex_style = ::GetWindowLongPtrW(Window(), GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  // WS_CAPTION is made of two bits, the border and the dialog frame, so a window with just a thin
  // border would fail here as well.
  EXPECT_FALSE(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_TRUE(ex_style & WS_EX_TOPMOST);
  EXPECT_TRUE(ex_style & WS_EX_APPWINDOW) << "a taskbar button of its own";
  const display::WindowDescription& described = display::kUpdaterWindow;
  EXPECT_EQ(ui::WindowText(Window()), described.caption);
  EXPECT_NE(::GetClassLongPtrW(Window(), GCLP_HICON), 0) << "the program's icon";
  RECT client;
  ::GetClientRect(Window(), &client);
  // A client rectangle starts at (0, 0), so right and bottom are its size. That the outer size
  // below is the same shows that no frame takes up space.
  EXPECT_EQ(client.right, described.width);
  EXPECT_EQ(client.bottom, described.height);
  EXPECT_EQ(SizeOf(Window()).cx, described.width);
  EXPECT_EQ(SizeOf(Window()).cy, described.height);
}

TEST_F(WindowTest, PanelsFillTheWindowWithAClientEdgeAndOnlyTheProgressPanelShows) {
  for (const display::ControlDescription* described : Described({display::ControlKind::kPanel})) {
    SCOPED_TRACE(described->name);
    HWND panel = MemberNamed(*window_, described->name).handle;
    EXPECT_EQ(::GetParent(panel), Window());
    EXPECT_TRUE(::GetWindowLongPtrW(panel, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(::GetWindowLongPtrW(panel, GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(InWindow(panel, Window()).x, described->bounds.left);
    EXPECT_EQ(InWindow(panel, Window()).y, described->bounds.top);
    EXPECT_EQ(SizeOf(panel).cx, described->bounds.width);
    EXPECT_EQ(SizeOf(panel).cy, described->bounds.height);
    // The panel's own client origin, mapped to the window. The client edge lies outside a panel's
    // client area, so for a panel at 0 the result is the width of the edge.
    POINT inside{0, 0};
    ::ClientToScreen(panel, &inside);
    ::ScreenToClient(Window(), &inside);
    EXPECT_EQ(inside.x, 2) << "children are placed inside the 2-pixel edge";
    EXPECT_EQ(inside.y, 2);
  }
  EXPECT_TRUE(window_->Panel1->Visible());
  EXPECT_FALSE(window_->Panel2->Visible());
}

TEST_F(WindowTest, LabelsAndThePictureSitAsTheWindowDescriptionSays) {
  for (const display::ControlDescription* described : Described({display::ControlKind::kLabel})) {
    SCOPED_TRACE(described->name);
    const ui::TLabel* label = MemberNamed(*window_, described->name).label;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Caption(), described->text);
    // A label's bounds are relative to its panel's client area, so the 2 pixels of the edge are
    // not added here as they are for the system controls.
    EXPECT_EQ(label->Bounds().left, described->bounds.left);
    EXPECT_EQ(label->Bounds().top, described->bounds.top);
    EXPECT_GT(label->Bounds().right, described->bounds.left) << "sized to its text";
    // Compared with a line measured in the label's own font and not with a fixed number, because
    // the height depends on the fonts installed.
    EXPECT_EQ(label->Bounds().bottom - label->Bounds().top, LineHeight(label->Font())) << "one line";
    ExpectFont(label->Font(), described->font);
    EXPECT_EQ(DrawnFace(label->Font()), "Tahoma Bold") << "Tahoma itself, not a substitute of other widths";
    // A description without a colour stands for the system's window text colour, which is looked
    // up when the test runs.
    EXPECT_EQ(label->Colour(),
              described->colour ? ui::ToColorRef(*described->colour) : ::GetSysColor(COLOR_WINDOWTEXT));
  }
  const display::Bounds& image = display::kImage1.bounds;
  EXPECT_EQ(MemberNamed(*window_, display::kImage1.name).drawn, window_->Image1.get());
  EXPECT_EQ(window_->Image1->Bounds().left, image.left);
  EXPECT_EQ(window_->Image1->Bounds().top, image.top);
  EXPECT_EQ(window_->Image1->Bounds().right, image.left + image.width);
  EXPECT_EQ(window_->Image1->Bounds().bottom, image.top + image.height);
  EXPECT_GT(window_->Image1->PictureWidth(), 0) << "the wordmark resource is loaded";
}

TEST_F(WindowTest, SystemControlsSitAsTheWindowDescriptionSays) {
  using display::ControlKind;
  for (const display::ControlDescription* described :
       Described({ControlKind::kProgressBar, ControlKind::kEdit, ControlKind::kButton})) {
    SCOPED_TRACE(described->name);
    HWND control = MemberNamed(*window_, described->name).handle;
    EXPECT_EQ(::GetParent(control), MemberNamed(*window_, described->parent).handle);
    const POINT at = InWindow(control, Window());
    // InWindow measures from the window, the description from the panel's inside: left 10 is
    // expected at 10 + 2 = 12.
    EXPECT_EQ(at.x, described->bounds.left + 2);
    EXPECT_EQ(at.y, described->bounds.top + 2);
    EXPECT_EQ(SizeOf(control).cx, described->bounds.width);
    EXPECT_EQ(SizeOf(control).cy, described->bounds.height);
    // The bar never takes the focus; Tab reaches the address box and the button.
    const bool tab_stop = described->kind != ControlKind::kProgressBar;
    EXPECT_EQ((::GetWindowLongPtrW(control, GWL_STYLE) & WS_TABSTOP) != 0, tab_stop);
    // A control described without text has no font to compare.
    if (described->text != nullptr) {
      EXPECT_EQ(ui::WindowText(control), described->text);
      // The handle belongs to the control, which goes on using it, so it must not be deleted here.
      const auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
      ExpectFont(font, described->font);
      EXPECT_EQ(DrawnFace(font), described->font.bold ? "Tahoma Bold" : "Tahoma Regular");
    }
  }
  EXPECT_EQ(ClassOf(window_->ProgressBar1->Handle()), "msctls_progress32");
  EXPECT_EQ(window_->Edit1->Text(), update::build::kLoginUrl);
  EXPECT_EQ(window_->ProgressBar1->Min(), 0);
  EXPECT_EQ(window_->ProgressBar1->Max(), 100);
  EXPECT_EQ(::SendMessageW(window_->ProgressBar1->Handle(), PBM_GETPOS, 0, 0), 0);
}

// The window laid out at a screen's DPI: the window, every control's rectangle and every font are
// the window description's, scaled by the display rule; the labels still one line of their font.
// Made at the DPI, or made at another and then moved to a monitor of this one (WM_DPICHANGED).
struct Screen {
  // Becomes the last part of the test's name, where googletest accepts letters, digits and
  // underscores but no spaces or percent signs.
  const char* name;
  int dpi;
  // Differs from dpi just for the rows that move a finished window to another monitor.
  int made_at_dpi;
};

// googletest prints the parameter with this operator; without it a failure would show the
// structure's raw bytes.
std::ostream& operator<<(std::ostream& out, const Screen& s) { return out << s.name; }

// Not built on WindowTest, whose SetUp makes the window without a DPI. The window here is local to
// the test, is not shown and needs no fake steps.
class ScaledWindowTest : public ::testing::TestWithParam<Screen> {
 protected:
  void TearDown() override { Pump(20); }
  ui::TApplication application_{0, nullptr};
};

TEST_P(ScaledWindowTest, EveryControlSitsWhereTheScaledDescriptionSays) {
  const int dpi = GetParam().dpi;
  const auto window = std::make_unique<ui::TUpdaterMainFrm>(GetParam().made_at_dpi);
  if (GetParam().made_at_dpi != dpi) {
    // The position is expected to be taken over, but the size is not: further down it is compared
    // with the scaled description and not with 1000 by 600.
    RECT suggested{40, 30, 40 + 1000, 30 + 600};
    ::SendMessageW(window->Handle(), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(InWindow(window->Handle(), ::GetDesktopWindow()).x, 40) << "where Windows suggests";
  }
  EXPECT_EQ(window->Dpi(), dpi);
  const display::Bounds whole = display::Scaled(display::kFillsTheWindow, dpi);
  EXPECT_EQ(SizeOf(window->Handle()).cx, whole.width);
  EXPECT_EQ(SizeOf(window->Handle()).cy, whole.height);
  for (const display::ControlDescription* described : display::kControls) {
    SCOPED_TRACE(described->name);
    const display::Bounds at = display::Scaled(described->bounds, dpi);
    const display::Font font = display::Scaled(described->font, dpi);
    const Member member = MemberNamed(*window, described->name);
    // Children sit inside their panel's 2-pixel edge.
    const int edge = described->parent != nullptr ? 2 : 0;
    if (member.handle != nullptr) {
      const POINT origin = InWindow(member.handle, window->Handle());
      // The edge is added after scaling and stays 2 pixels at any DPI. At 192, twice the design's
      // 96, a left of 10 becomes 20 + 2 = 22 and not 24.
      EXPECT_EQ(origin.x, at.left + edge);
      EXPECT_EQ(origin.y, at.top + edge);
      EXPECT_EQ(SizeOf(member.handle).cx, at.width);
      EXPECT_EQ(SizeOf(member.handle).cy, at.height);
      if (described->text != nullptr) {
        ExpectFont(reinterpret_cast<HFONT>(::SendMessageW(member.handle, WM_GETFONT, 0, 0)), font);
      }
    } else if (member.label != nullptr) {
      EXPECT_EQ(member.label->Bounds().left, at.left);
      EXPECT_EQ(member.label->Bounds().top, at.top);
      EXPECT_EQ(member.label->Bounds().bottom - member.label->Bounds().top, LineHeight(member.label->Font()));
      ExpectFont(member.label->Font(), font);
    } else {
      // What has neither a window nor a label must be the picture. The ASSERT also catches a name
      // that MemberNamed did not find, before its null pointer is used.
      ASSERT_NE(member.drawn, nullptr);
      const RECT& drawn = member.drawn->Bounds();
      EXPECT_EQ(drawn.left, at.left);
      EXPECT_EQ(drawn.top, at.top);
      EXPECT_EQ(drawn.right - drawn.left, at.width);
      EXPECT_EQ(drawn.bottom - drawn.top, at.height);
    }
  }
}

// The last two rows go up from 96 to 192 and down from 192 to 120, so the layout must come out
// right in both directions after a move.
INSTANTIATE_TEST_SUITE_P(Screens, ScaledWindowTest,
                         ::testing::Values(Screen{"Design96", 96, 96}, Screen{"Larger150Percent144", 144, 144},
                                           Screen{"Double192", 192, 192}, Screen{"MovedFrom96To192", 192, 96},
                                           Screen{"MovedFrom192To120", 120, 192}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(WindowTest, TheAddressBoxIsRedOnTheWindowColourAndRefusesTyping) {
  HWND edit = window_->Edit1->Handle();
  EXPECT_TRUE(::GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY);
  // A read-only edit asks its parent for colours with WM_CTLCOLORSTATIC and not WM_CTLCOLOREDIT.
  // The test sends that message to the panel itself and then reads what the panel has set in the
  // device context.
  HDC dc = ::GetDC(edit);
  ::SendMessageW(window_->Panel2->Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(edit));
  EXPECT_EQ(::GetTextColor(dc), ui::ToColorRef(display::kEdit1.colour.value()));
  EXPECT_EQ(::GetBkColor(dc), ::GetSysColor(COLOR_WINDOW));
  ::ReleaseDC(edit, dc);
  // The whole address shows in the box, inside its margins.
  const std::wstring address = update::ToUtf16(update::build::kLoginUrl);
  dc = ::GetDC(edit);
  // A context from GetDC starts with the default font, so the edit's own font must be selected
  // before the address is measured.
  HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(edit, WM_GETFONT, 0, 0)));
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, address.c_str(), static_cast<int>(address.size()), &extent);
  ::SelectObject(dc, previous);
  ::ReleaseDC(edit, dc);
  RECT inside;
  ::GetClientRect(edit, &inside);
  // Left margin in the low word, right margin in the high word: 0x00030002 would mean 2 and 3,
  // which takes 5 pixels from the width.
  const auto margins = static_cast<DWORD>(::SendMessageW(edit, EM_GETMARGINS, 0, 0));
  EXPECT_LE(extent.cx, inside.right - LOWORD(margins) - HIWORD(margins));
  ::SendMessageW(edit, WM_CHAR, 'x', 0);
  ::SendMessageW(edit, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(window_->Edit1->Text(), update::build::kLoginUrl);
}

TEST_F(WindowTest, ShownItIsCentredOnThePrimaryWorkArea) {
  fake_.os = {2, 5, 1};
  window_->show();
  RECT r;
  ::GetWindowRect(Window(), &r);
  RECT work{};
  ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  // The work area leaves out the taskbar and need not begin at (0, 0), so its origin is passed
  // along with its size.
  const display::Point expected =
      display::CentredOrigin(work.left, work.top, work.right - work.left, work.bottom - work.top,
                             display::kUpdaterWindow.width, display::kUpdaterWindow.height);
  EXPECT_EQ(r.left, expected.x);
  EXPECT_EQ(r.top, expected.y);
  EXPECT_TRUE(::IsWindowVisible(Window()));
}

TEST_F(WindowTest, TheRunStartsOnceAboutASecondAfterTheShow) {
  fake_.os = {2, 5, 1};  // the notice: a run that ends at once
  window_->show();
  EXPECT_TRUE(window_->Timer1->Enabled());
  EXPECT_EQ(window_->Timer1->Interval(), static_cast<UINT>(display::kUpdaterWindow.start_delay_ms));
  // This pump ends before the start delay is up, the next one waits for the run, and the last one
  // outlasts two more delays, so a timer left repeating would push runs above 1.
  Pump(700);
  EXPECT_EQ(fake_.runs, 0) << "not before the second is up";
  Pump(3000, [this] { return fake_.runs > 0; });
  EXPECT_EQ(fake_.runs, 1);
  EXPECT_FALSE(window_->Timer1->Enabled());
  Pump(2500);
  EXPECT_EQ(fake_.runs, 1) << "idle afterwards, nothing starts again";
}

TEST_F(WindowTest, OnXpTheNoticeReplacesTheProgressPanelAndTabReachesItsControls) {
  fake_.os = {2, 5, 1};
  window_->show();
  ::SetForegroundWindow(Window());
  Pump(100);
  EXPECT_EQ(::GetFocus(), Window()) << "the progress panel has no tab stop";
  Pump(3000, [this] { return fake_.runs > 0; });
  EXPECT_FALSE(window_->Panel1->Visible());
  EXPECT_TRUE(window_->Panel2->Visible());
  EXPECT_EQ(fake_.downloads, 0);
  EXPECT_EQ(::GetFocus(), Window()) << "the switch moves no focus";

  // Activated again with no control focused, the first tab stop takes the focus.
  HWND other = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
  ::SetForegroundWindow(other);
  // The window has to handle losing the activation before it is brought back; the second pump does
  // the same for its return, after which the focus can be read.
  Pump(100);
  ::SetForegroundWindow(Window());
  Pump(100);
  ::DestroyWindow(other);
  EXPECT_EQ(::GetFocus(), window_->Edit1->Handle());
  DWORD start = 1, end = 1;
  ::SendMessageW(window_->Edit1->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, end) << "taking the focus selects nothing";

  // The key is posted so that it passes through the message loop. A sent message would go straight
  // to the control's procedure and skip whatever the loop does with Tab.
  auto tab = [] {
    ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    Pump(100);
    return ::GetFocus();
  };
  EXPECT_EQ(tab(), window_->Button1->Handle());
  // From the last tab stop Tab goes round to the first again.
  EXPECT_EQ(tab(), window_->Edit1->Handle());
  ::SendMessageW(window_->Edit1->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, end) << "nor does Tab select anything";
}

TEST_F(WindowTest, TheButtonLooksLikeTheDefaultOnlyWhileItHasTheFocus) {
  // Brings the notice up directly, without waiting for a run to choose it.
  window_->ShowNotice();
  window_->show();
  ::SetForegroundWindow(Window());
  HWND button = window_->Button1->Handle();
  // The button's type is a number in the low bits and not a set of flags, so it is masked out and
  // compared as a whole; testing a single bit would also match other types.
  const auto looks_default = [button] {
    return (::GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  };
  EXPECT_FALSE(looks_default());
  ::SetFocus(window_->Edit1->Handle());
  ::PostMessageW(window_->Edit1->Handle(), WM_KEYDOWN, VK_TAB, 0);
  Pump(100);
  ASSERT_EQ(::GetFocus(), button);
  EXPECT_TRUE(looks_default()) << "Enter presses the focused button";
  // A click in the address box takes the focus from the button, and Enter no longer presses it.
  const LPARAM inside = MAKELPARAM(20, 10);
  ::PostMessageW(window_->Edit1->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, inside);
  ::PostMessageW(window_->Edit1->Handle(), WM_LBUTTONUP, 0, inside);
  Pump(100);
  ASSERT_EQ(::GetFocus(), window_->Edit1->Handle());
  EXPECT_FALSE(looks_default());
  ::PostMessageW(window_->Edit1->Handle(), WM_KEYDOWN, VK_RETURN, 0);
  Pump(100);
  EXPECT_FALSE(ui::Application().Terminated());
}

TEST_F(WindowTest, EnterAndEscapeOnTheWindowDoNothingEnterOnTheButtonEndsTheProgram) {
  window_->ShowNotice();
  window_->show();
  ::SetForegroundWindow(Window());
  for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
    ::SetFocus(Window());
    ::PostMessageW(Window(), WM_KEYDOWN, key, 0);
    Pump(100);
    // The key is printed as its virtual key code: 13 for Return, 27 for Escape.
    EXPECT_FALSE(ui::Application().Terminated()) << key;
  }
  ::SetFocus(window_->Button1->Handle());
  ::PostMessageW(window_->Button1->Handle(), WM_KEYDOWN, VK_RETURN, 0);
  // Returns as soon as the end is requested. The check below is still needed, because Pump gives
  // no sign when its time has simply run out.
  Pump(500, [] { return ui::Application().Terminated(); });
  EXPECT_TRUE(ui::Application().Terminated());
}

TEST_F(WindowTest, TheOkButtonAndACloseRequestEndTheLoopWithoutHidingTheWindow) {
  for (const char* how : {"OK button", "close request"}) {
    SCOPED_TRACE(how);
    // An application and a window for each round, so that an end reached by the button cannot pass
    // for one reached by the close request.
    ui::TApplication application(0, nullptr);
    ui::TUpdaterMainFrm window;
    window.show();
    if (std::string(how) == "OK button") {
      window.ShowNotice();
      ::PostMessageW(window.Button1->Handle(), BM_CLICK, 0, 0);
    } else {
      ::PostMessageW(window.Handle(), WM_CLOSE, 0, 0);
    }
    // The message was posted before the loop began and waits in the queue until Run() takes it.
    EXPECT_EQ(application.Run(), 0);
    EXPECT_TRUE(application.Terminated());
    EXPECT_TRUE(::IsWindowVisible(window.Handle()));
  }
}

TEST_F(WindowTest, ACloseRequestDuringTheDownloadLetsTheRunFinishThenTheLoopEnds) {
  fake_.events = {{100, 0}, {100, 50}, {100, 100}};
  fake_.after_event = [this] {
    // One label means that the first of the three blocks has been shown, so the request is made
    // once, with more blocks to come. Being posted, it waits until the run next lets messages
    // through.
    if (fake_.labels.size() == 1) ::PostMessageW(Window(), WM_CLOSE, 0, 0);
  };
  window_->show();
  Pump(5000, [this] { return fake_.installs > 0; });
  EXPECT_EQ(fake_.labels, (std::vector<std::string>{"0%", "50%", "100%"})) << "the transfer went on";
  EXPECT_EQ(fake_.installs, 1) << "the product is installed and started all the same";
  EXPECT_TRUE(application_.Terminated());
  EXPECT_EQ(application_.Run(), 0) << "the loop ends without further input";
}

// The end of the user's session is no close request: the download is abandoned at once, nothing
// is installed, no box shows, and the loop ends.
TEST_F(WindowTest, TheSessionEndingDuringTheDownloadAbandonsItAndTheLoopEnds) {
  fake_.events = {{100, 0}, {100, 50}, {100, 100}};
  fake_.after_event = [this] {
    // Sent and not posted, so the window has dealt with it before the hook returns. TRUE says that
    // the session really is ending; with FALSE the message would mean that the end was called off.
    if (fake_.labels.size() == 1) ::SendMessageW(Window(), WM_ENDSESSION, TRUE, 0);
  };
  window_->show();
  // Waits for the end of the program and not for an install, which must not happen here.
  Pump(5000, [this] { return application_.Terminated(); });
  EXPECT_EQ(fake_.labels, std::vector<std::string>{"0%"}) << "the transfer ended at once";
  EXPECT_EQ(fake_.installs, 0);
  EXPECT_TRUE(application_.Terminated());
  EXPECT_EQ(application_.Run(), 0) << "the loop ends without further input";
}

using testing_support::ProgressCase;

// WindowTest already derives from testing::Test, so WithParamInterface adds just the parameter;
// TestWithParam would bring in a second Test base.
class ProgressTest : public WindowTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressTest, TheLabelFollowsTheCountAndTheUpdateCompletes) {
  const ProgressCase& c = GetParam();
  fake_.probe_length = c.probe_length;
  fake_.events = c.events;
  window_->show();
  Pump(5000, [this] { return fake_.installs > 0; });
  EXPECT_EQ(fake_.labels, c.labels);
  EXPECT_EQ(fake_.installs, 1);
  EXPECT_EQ(window_->ProgressBar1->Busy(), c.busy);
  // The object's own state is checked first and then the style of the real control, so the two
  // cannot drift apart unnoticed.
  EXPECT_EQ((::GetWindowLongPtrW(window_->ProgressBar1->Handle(), GWL_STYLE) & PBS_MARQUEE) != 0, c.busy);
  if (!c.busy) {
    // Left out for a busy bar, which shows movement and no position. positions.back() needs at
    // least one recorded block, so a case that is not busy must have events.
    EXPECT_EQ(::SendMessageW(window_->ProgressBar1->Handle(), PBM_GETPOS, 0, 0), fake_.positions.back());
  }
  EXPECT_EQ(window_->Label3->Bounds().left, 415) << "the label keeps its left edge";
}

INSTANTIATE_TEST_SUITE_P(Table, ProgressTest, ::testing::ValuesIn(testing_support::ProgressCases()),
                         testing_support::ProgressCaseName);

using testing_support::AmountCase;

class AmountTest : public WindowTest, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(AmountTest, TheAmountEndsInsideThePanel) {
  fake_.probe_length = 0;
  // With a length of -1 there is no total to take a percentage of, so the label shows the amount
  // received.
  fake_.events = {{-1, 0}, {-1, GetParam().bytes}};
  window_->show();
  Pump(5000, [this] { return fake_.installs > 0; });
  // One label per block. An ASSERT, because back() below must not be called on an empty vector.
  ASSERT_EQ(fake_.labels.size(), 2u);
  EXPECT_EQ(window_->Label3->Caption(), fake_.labels.back());
  RECT inner;
  ::GetClientRect(window_->Panel1->Handle(), &inner);
  // The client rectangle already leaves out the client edge, so just the bevels remain: a client
  // width of 500 allows the label to reach 498.
  inner.right -= 2;  // the two bevels inside the client edge
  EXPECT_LE(window_->Label3->Bounds().right, inner.right) << fake_.labels.back();
}

INSTANTIATE_TEST_SUITE_P(Widest, AmountTest, ::testing::ValuesIn(testing_support::WidestAmounts()),
                         testing_support::AmountCaseName);

TEST_F(WindowTest, AFailureIsShownInABoxCaptionedWithTheTitleAndTheWindowStays) {
  struct Case {
    const char* name;
    // What the probe reports as the length. 3000000000 is above 2147483647, the largest signed
    // 32-bit number, and -1 is below zero; both are expected to end in the same range error before
    // a download starts.
    std::int64_t probe_length;
    // nullptr lets the probe succeed, so that the length decides the outcome.
    const char* probe_failure;
    const char* text;
  };
  const Case cases[] = {
      {"probe failure", 100, "Invalid URL", "Invalid URL"},
      {"length the bar cannot hold", 3000000000LL, nullptr, "TProgressBar property out of range"},
      {"negative length", -1, nullptr, "TProgressBar property out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::TApplication application(0, nullptr);
    // Makes a new window, so that its start timer begins again and no label or panel state is left
    // from the previous case.
    SetUp();
    fake_.probe_length = c.probe_length;
    // fake_ is shared by the three cases. Without setting this again, the first case's failure
    // would still be in force in the second and hide the range error.
    fake_.probe_failure = c.probe_failure;
    fake_.events = {{100, 0}};
    fake_.downloads = 0;
    // The watching has to be done by another thread: the box is modal, so this thread stays inside
    // it until somebody presses OK.
    BoxCatcher catcher(application.Title());
    window_->show();
    Pump(6000, [&] { return !catcher.Boxes().empty() && fake_.runs > 0; });
    // Leaves time for a second box to appear, so that the count of 1 below means that there was
    // just one.
    Pump(300);
    const std::vector<SeenBox> boxes = catcher.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(application.Title(), "main_frm_win32_test") << "the file name, cut at its first full stop";
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_FALSE(boxes[0].icon);
    EXPECT_EQ(boxes[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(boxes[0].owner, Window()) << "modal to the window";
    EXPECT_EQ(fake_.downloads, 0);
    EXPECT_EQ(window_->Label3->Caption(), "100%");
    EXPECT_TRUE(window_->Panel1->Visible());
    EXPECT_TRUE(::IsWindowVisible(Window()));
    EXPECT_FALSE(application.Terminated());
  }
}

TEST_F(WindowTest, TheDefaultErrorDisplayAddsAFullStopAndShowsTheStopIcon) {
  struct Case {
    // Holds an exception without throwing it, so HandleException can be called directly and no
    // handler has to fail first.
    std::exception_ptr failure;
    const char* text;  // nullptr: no box at all
  };
  const Case cases[] = {
      {std::make_exception_ptr(update::EOutOfResources("Not enough timers available")),
       "Not enough timers available."},
      {std::make_exception_ptr(update::EInvalidOperation("Already a sentence.")), "Already a sentence."},
      {std::make_exception_ptr(update::EAbort("Operation aborted")), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "silent abort");
    BoxCatcher catcher(application_.Title());
    // Does not return while a box is open. The catcher's thread closes it and has stored what it
    // saw by then.
    application_.HandleException(c.failure);
    Pump(300);
    const std::vector<SeenBox> boxes = catcher.Boxes();
    if (c.text == nullptr) {
      EXPECT_TRUE(boxes.empty());
      // Leaving the round destroys the catcher, which stops its thread before the next case starts
      // one with the same caption.
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_TRUE(boxes[0].icon);
    EXPECT_EQ(boxes[0].buttons, std::vector<std::string>{"OK"});
  }
}

TEST_F(WindowTest, WhenTheSystemGivesNoTimerTheShowReportsItAndNoRunEverStarts) {
  // The timer's own window gone, the system refuses the timer as it does when none is left (wine
  // sets no limit on timers, Windows 10,000 per process).
  ::DestroyWindow(window_->Timer1->Handle());
  // Must be watching before show(), because the refused timer may be reported from within that
  // call.
  BoxCatcher catcher(application_.Title());
  window_->show();
  // Well past the start delay, so runs still being 0 shows that no run was merely late.
  Pump(2500);
  const std::vector<SeenBox> boxes = catcher.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The full stop comes from the default error display, the same rule that the test before this
  // one checks.
  EXPECT_EQ(boxes[0].text, "Not enough timers available.");
  EXPECT_TRUE(boxes[0].icon);
  EXPECT_TRUE(::IsWindowVisible(Window())) << "the window is still placed and shown";
  EXPECT_EQ(fake_.runs, 0);
}

}  // namespace
