// The Windows build's updater window, under wine with a display: layout, texts, fonts and colours;
// the notice switch and its OK button; the one run a second after the show; the progress display;
// the message boxes, found by their caption, read and pressed as a user would.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/window_placement.h"
#include "tests/support/fake_response.h"
#include "tests/support/progress_cases.h"
#include "tests/win32/message_box_reader.h"
#include "ui_win32/application.h"
#include "ui_win32/main_frm.h"
#include "update/build_config.h"
#include "update/exceptions.h"
#include "update/utf16_text.h"

namespace {

using testing_support::ClassOf;
using testing_support::FakeResponse;
using testing_support::ReadBox;
using testing_support::SeenBox;

// From a thread of its own (a Win32 one: the C++ runtime of this build has no std::thread), finds
// every message box captioned with the application title, records what it shows and presses its OK
// button.
class BoxCatcher {
 public:
  // The lock and the caption must be ready before CreateThread, because Watch may use both at
  // once. Watching begins here, so a test builds its catcher before the step that may raise a box:
  // a modal box holds the test's own thread until someone presses its button.
  explicit BoxCatcher(const std::string& caption) : caption_(caption) {
    ::InitializeCriticalSection(&lock_);
    thread_ = ::CreateThread(nullptr, 0, Watch, this, 0, nullptr);
  }
  // The order matters: the flag ends both loops in Watch, the wait makes sure the thread has left
  // the object, and the lock goes last because the thread may still be entering it until then.
  ~BoxCatcher() {
    stop_ = true;
    ::WaitForSingleObject(thread_, INFINITE);
    ::CloseHandle(thread_);
    ::DeleteCriticalSection(&lock_);
  }
  // Hands out a copy made under the lock, since the watching thread may be growing the vector
  // meanwhile. A box is recorded before its button is pressed, so an entry can be seen while its
  // box is still open.
  std::vector<SeenBox> Boxes() {
    ::EnterCriticalSection(&lock_);
    std::vector<SeenBox> boxes = boxes_;
    ::LeaveCriticalSection(&lock_);
    return boxes;
  }

 private:
  // CreateThread takes a plain function, so the object travels as the parameter. It stays valid
  // for the whole run of the thread because the destructor waits for the thread to end.
  static DWORD WINAPI Watch(void* self) {
    static_cast<BoxCatcher*>(self)->Watch();
    return 0;
  }
  void Watch() {
    const std::wstring caption = update::ToUtf16(caption_);
    // Looks for a box about every 20 ms. Once one is recorded and its OK posted, the inner loop
    // waits until that window is gone; without it the same box would be found again and counted
    // twice. Both loops check stop_, so a box that does not close cannot hang the destructor.
    while (!stop_) {
      // #32770 is the window class of system dialogs, message boxes among them. The search covers
      // the top-level windows of the whole desktop, so the caption is what ties a box to the
      // application under test.
      HWND box = ::FindWindowW(L"#32770", caption.c_str());
      // A box found before it is visible is left for the next round, when it is on screen as a
      // user would see it.
      if (box != nullptr && ::IsWindowVisible(box)) {
        // Read before the lock is taken, so a call to Boxes() waits for no more than the
        // push_back.
        SeenBox seen = ReadBox(box, caption_);
        ::EnterCriticalSection(&lock_);
        boxes_.push_back(seen);
        ::LeaveCriticalSection(&lock_);
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        while (!stop_ && ::IsWindow(box)) ::Sleep(10);
      }
      ::Sleep(20);
    }
  }

  std::string caption_;
  // Written by the test's thread and read by the watching one, hence atomic.
  std::atomic<bool> stop_{false};
  // Guards boxes_, which both threads use.
  CRITICAL_SECTION lock_;
  std::vector<SeenBox> boxes_;
  HANDLE thread_ = nullptr;
};

// Handles messages for up to ms milliseconds, or until done() holds.
void Pump(
    int ms, const std::function<bool()>& done = [] { return false; }) {
  // The steady clock keeps the limit right even if the system time is changed during the test.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The limit and done() are checked between rounds, so a handler or modal box that runs inside
  // ProcessMessages can make the call last longer than ms. The wait below returns at new input or
  // after 10 ms, which keeps done() polled even when no message comes.
  while (std::chrono::steady_clock::now() < end && !done()) {
    ui::Application().ProcessMessages();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// Where a window sits in the updater window's client area.
POINT InWindow(HWND control, HWND window) {
  RECT r;
  ::GetWindowRect(control, &r);
  // GetWindowRect gives screen coordinates; converting the top left corner makes the result
  // independent of where the updater window stands.
  POINT p{r.left, r.top};
  ::ScreenToClient(window, &p);
  return p;
}

// The outer size, edges included, unlike GetClientRect.
SIZE SizeOf(HWND control) {
  RECT r;
  ::GetWindowRect(control, &r);
  return {r.right - r.left, r.bottom - r.top};
}

LOGFONTW FontOf(HFONT font) {
  // Zeroed first, so that a handle GetObjectW rejects yields an empty face name and height 0,
  // which fail the comparisons instead of passing on leftover bytes.
  LOGFONTW face{};
  ::GetObjectW(font, sizeof face, &face);
  return face;
}

// The family and style of the face the system draws font with ("Tahoma Bold"): the font itself,
// or what stands in for it.
std::string DrawnFace(HFONT font) {
  // Selects font into a screen DC and asks for its outline metrics, which describe the face
  // actually chosen, where LOGFONTW repeats the one requested. The result stays empty for a font
  // without outlines, as the size query then returns 0.
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ previous = ::SelectObject(dc, font);
  std::string name;
  if (const UINT size = ::GetOutlineTextMetricsW(dc, 0, nullptr); size > 0) {
    // The first call reports the bytes needed. That is more than the structure itself, because the
    // name strings are stored behind it in the same buffer.
    std::vector<char> buffer(size);
    auto* metrics = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
    // The name members are declared as pointers but hold byte offsets from the start of the
    // structure, so each is added to the buffer's address before the text is read.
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
  // DT_CALCRECT draws nothing and widens this empty rectangle to fit the text. The sample mixes
  // Latin and Chinese so that a taller linked font counts in the height, as it does in the labels.
  RECT r{0, 0, 0, 0};
  ::DrawTextW(dc, L"Zarvo正在", -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  ::SelectObject(dc, previous);
  ::ReleaseDC(nullptr, dc);
  return r.bottom - r.top;
}

// A window whose run talks to doubles: a probe of probe_length_, then a download that raises the
// receive-data events in events_ (announced length, count) and answers status_.
class WindowTest : public ::testing::Test {
 protected:
  // Builds the window and replaces every outside step with a double. The doubles read the
  // fixture's fields when they are called, so a test may set os_, events_ and the rest after this
  // has run. A second call replaces the window but resets no counters or recorded labels; a test
  // that calls it again clears what it needs.
  void SetUp() override {
    window_ = std::make_unique<ui::TUpdaterMainFrm>();
    update::UpdateSteps steps;
    // runs_ really counts these questions for the system version, which the tests take as one per
    // run.
    steps.os_version = [this] {
      ++runs_;
      return os_;
    };
    steps.read_base_url = [] { return std::string("http://127.0.0.1:1/"); };
    steps.head = [this](const std::string&) -> update::HTTPResponsePtr {
      // A non-null text makes the probe fail with that message, and no response is returned.
      if (probe_failure_) throw update::ENetURIException(probe_failure_);
      return std::make_shared<FakeResponse>(200, probe_length_);
    };
    // Plays the download on the calling thread: each event goes straight into the window's own
    // handler, and the label and bar position it leaves are recorded at once. The stream is left
    // untouched, so the later steps see no package bytes.
    steps.get = [this](const std::string&, update::TMemoryStream&) -> update::HTTPResponsePtr {
      ++downloads_;
      for (const auto& [length, count] : events_) {
        bool abort = false;
        window_->NetHTTPClient1ReceiveData(nullptr, length, count, abort);
        labels_.push_back(window_->Label3->Caption());
        positions_.push_back(window_->ProgressBar1->Position());
        // Runs after the recording, so inside the first call labels_ already holds one entry.
        if (on_event_) on_event_();
      }
      return std::make_shared<FakeResponse>(status_, 0);
    };
    steps.check_signature = [](const update::TMemoryStream&) {};
    // Counts before it asks for termination, so installs_ is up to date by the time the
    // application is told to end.
    steps.install = [this](const update::TMemoryStream&, const std::function<void()>& terminate) {
      ++installs_;
      terminate();
    };
    window_->SetUpdateSteps(std::move(steps));
  }

  // The window is destroyed first, then messages still queued are handled while application_
  // exists, so they do not leak into the next test.
  void TearDown() override {
    window_.reset();
    Pump(20);
  }

  HWND Window() const { return window_->Handle(); }
  bool Visible(HWND window) const { return (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

  ui::TApplication application_{0, nullptr};
  std::unique_ptr<ui::TUpdaterMainFrm> window_;
  // With this default a run goes on to the update; tests that set {2, 5, 1} get the notice and no
  // download.
  update::platform::OsVersion os_{2, 6, 1};
  const char* probe_failure_ = nullptr;
  std::int64_t probe_length_ = 100;
  // Each pair is the announced length and the count so far: {100, 50} is shown as "50%".
  std::vector<std::pair<std::int64_t, std::int64_t>> events_;
  std::function<void()> on_event_;  // after each receive-data event
  int status_ = 200;
  int runs_ = 0;
  int downloads_ = 0;
  int installs_ = 0;
  // One entry per event, in step with positions_.
  std::vector<std::string> labels_;
  std::vector<std::int32_t> positions_;
};

TEST_F(WindowTest, TheWindowIsABorderlessTopmostPopupWithItsCaptionAndIcon) {
  const LONG_PTR style = ::GetWindowLongPtrW(Window(), GWL_STYLE);
  const LONG_PTR ex_style = ::GetWindowLongPtrW(Window(), GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  // The mask test fails if even one of these bits is set.
  EXPECT_FALSE(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_TRUE(ex_style & WS_EX_TOPMOST);
  EXPECT_TRUE(ex_style & WS_EX_APPWINDOW) << "a taskbar button of its own";
  EXPECT_EQ(ui::WindowText(Window()), "Zarvo自动升级");
  EXPECT_NE(::GetClassLongPtrW(Window(), GCLP_HICON), 0) << "the program's icon";
  RECT client;
  ::GetClientRect(Window(), &client);
  // Client area and outer size being equal, 498 by 300, shows that no border or caption takes up
  // space.
  EXPECT_EQ(client.right, 498);
  EXPECT_EQ(client.bottom, 300);
  EXPECT_EQ(SizeOf(Window()).cx, 498);
  EXPECT_EQ(SizeOf(Window()).cy, 300);
}

TEST_F(WindowTest, PanelsFillTheWindowWithAClientEdgeAndOnlyTheProgressPanelShows) {
  for (ui::TPanel* panel : {window_->Panel1.get(), window_->Panel2.get()}) {
    SCOPED_TRACE(panel == window_->Panel1.get() ? "Panel1" : "Panel2");
    EXPECT_EQ(::GetParent(panel->Handle()), Window());
    EXPECT_TRUE(::GetWindowLongPtrW(panel->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(::GetWindowLongPtrW(panel->Handle(), GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(SizeOf(panel->Handle()).cx, 498);
    EXPECT_EQ(SizeOf(panel->Handle()).cy, 300);
    // Follows the panel's client origin through screen coordinates into the window's. The offset
    // found here is why the layout test for system controls adds 2 to each position.
    POINT inside{0, 0};
    ::ClientToScreen(panel->Handle(), &inside);
    ::ScreenToClient(Window(), &inside);
    EXPECT_EQ(inside.x, 2) << "children are placed inside the 2-pixel edge";
    EXPECT_EQ(inside.y, 2);
  }
  EXPECT_TRUE(window_->Panel1->Visible());
  EXPECT_FALSE(window_->Panel2->Visible());
}

// One row per label. The getters are lambdas without captures, which convert to plain function
// pointers and are given the window of the running test.
struct LabelCase {
  const char* name;
  ui::TLabel* (*get)(ui::TUpdaterMainFrm&);
  bool notice_panel;
  int left, top;
  const char* text;
  COLORREF colour;  // CLR_INVALID: the system's window text
};

TEST_F(WindowTest, LabelsSitAtTheirPlacesInTheirFontColourAndText) {
  const LabelCase cases[] = {
      {"Label1", [](auto& w) { return w.Label1.get(); }, false, 169, 91, "正在升级......", CLR_INVALID},
      {"Label2", [](auto& w) { return w.Label2.get(); }, false, 32, 211, "正在下载升级包",
       RGB(192, 192, 192)},
      {"Label3", [](auto& w) { return w.Label3.get(); }, false, 415, 162, "100%", RGB(255, 0, 0)},
      {"Label4", [](auto& w) { return w.Label4.get(); }, true, 32, 19,
       "亲爱的Zarvo用户，您正在使用的是XP系统，", CLR_INVALID},
      {"Label5", [](auto& w) { return w.Label5.get(); }, true, 32, 62,
       "我们已经不再支持，请复制下面网址使用360或是", CLR_INVALID},
      {"Label6", [](auto& w) { return w.Label6.get(); }, true, 31, 99, "QQ浏览器打开进行操作：", CLR_INVALID},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    ui::TLabel* label = c.get(*window_);
    EXPECT_EQ(label->Caption(), c.text);
    EXPECT_EQ(label->Bounds().left, c.left);
    EXPECT_EQ(label->Bounds().top, c.top);
    EXPECT_GT(label->Bounds().right, c.left) << "sized to its text";
    EXPECT_EQ(label->Bounds().bottom - label->Bounds().top, LineHeight(label->Font())) << "one line";
    const LOGFONTW font = FontOf(label->Font());
    EXPECT_EQ(std::wstring(font.lfFaceName), L"Tahoma");
    // A negative height asks for a character height of 19 pixels rather than a line cell of 19, so
    // the line itself comes out taller.
    EXPECT_EQ(font.lfHeight, -19);
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    EXPECT_EQ(DrawnFace(label->Font()), "Tahoma Bold") << "Tahoma itself, not a substitute of other widths";
    EXPECT_EQ(label->Colour(), c.colour == CLR_INVALID ? ::GetSysColor(COLOR_WINDOWTEXT) : c.colour);
  }
  EXPECT_EQ(window_->Image1->Bounds().left, 16);
  EXPECT_EQ(window_->Image1->Bounds().top, 80);
  EXPECT_EQ(window_->Image1->Bounds().right, 16 + 147);
  EXPECT_EQ(window_->Image1->Bounds().bottom, 80 + 42);
  EXPECT_GT(window_->Image1->PictureWidth(), 0) << "the wordmark resource is loaded";
}

// Positions are relative to the parent panel's client area. A font_height of 0 marks a control
// whose font is not checked, here the progress bar.
struct ControlCase {
  const char* name;
  HWND (*get)(ui::TUpdaterMainFrm&);
  HWND (*parent)(ui::TUpdaterMainFrm&);
  int left, top, width, height;
  int font_height;
  int weight;
  bool tab_stop;
};

TEST_F(WindowTest, SystemControlsSitWhereTheLayoutPutsThem) {
  const ControlCase cases[] = {
      {"ProgressBar1", [](auto& w) { return w.ProgressBar1->Handle(); },
       [](auto& w) { return w.Panel1->Handle(); }, 32, 160, 361, 25, 0, 0, false},
      {"Edit1", [](auto& w) { return w.Edit1->Handle(); }, [](auto& w) { return w.Panel2->Handle(); }, 15,
       154, 459, 31, -19, FW_BOLD, true},
      {"Button1", [](auto& w) { return w.Button1->Handle(); }, [](auto& w) { return w.Panel2->Handle(); },
       192, 230, 75, 25, -11, FW_NORMAL, true},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND control = c.get(*window_);
    EXPECT_EQ(::GetParent(control), c.parent(*window_));
    const POINT at = InWindow(control, Window());
    // From panel to window coordinates: the progress bar at 32, 160 in its panel is expected at
    // 34, 162 in the window.
    EXPECT_EQ(at.x, c.left + 2);
    EXPECT_EQ(at.y, c.top + 2);
    EXPECT_EQ(SizeOf(control).cx, c.width);
    EXPECT_EQ(SizeOf(control).cy, c.height);
    EXPECT_EQ((::GetWindowLongPtrW(control, GWL_STYLE) & WS_TABSTOP) != 0, c.tab_stop);
    if (c.font_height != 0) {
      // Asks the control itself which font it was given.
      const LOGFONTW font = FontOf(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
      EXPECT_EQ(std::wstring(font.lfFaceName), L"Tahoma");
      EXPECT_EQ(font.lfHeight, c.font_height);
      EXPECT_EQ(font.lfWeight, c.weight);
      EXPECT_EQ(DrawnFace(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0))),
                c.weight == FW_BOLD ? "Tahoma Bold" : "Tahoma Regular");
    }
  }
  EXPECT_EQ(ClassOf(window_->ProgressBar1->Handle()), "msctls_progress32");
  EXPECT_EQ(ui::WindowText(window_->Button1->Handle()), "确定");
  EXPECT_EQ(window_->Edit1->Text(), update::build::kLoginUrl);
  EXPECT_EQ(window_->ProgressBar1->Min(), 0);
  EXPECT_EQ(window_->ProgressBar1->Max(), 100);
  // Asks the system control, not the wrapper, so the two cannot agree merely by sharing a stored
  // value.
  EXPECT_EQ(::SendMessageW(window_->ProgressBar1->Handle(), PBM_GETPOS, 0, 0), 0);
}

TEST_F(WindowTest, TheAddressBoxIsRedOnTheWindowColourAndRefusesTyping) {
  HWND edit = window_->Edit1->Handle();
  EXPECT_TRUE(::GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY);
  // A read-only edit box asks its parent for colours with WM_CTLCOLORSTATIC, not WM_CTLCOLOREDIT.
  // The test sends that message to the panel itself and reads back the colours left in the DC.
  HDC dc = ::GetDC(edit);
  ::SendMessageW(window_->Panel2->Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(edit));
  EXPECT_EQ(::GetTextColor(dc), RGB(255, 0, 0));
  EXPECT_EQ(::GetBkColor(dc), ::GetSysColor(COLOR_WINDOW));
  ::ReleaseDC(edit, dc);
  // The whole address shows in the box, inside its margins.
  const std::wstring address = update::ToUtf16(update::build::kLoginUrl);
  dc = ::GetDC(edit);
  // The text must be measured in the box's own font; a fresh DC starts with the system's default
  // one.
  HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(edit, WM_GETFONT, 0, 0)));
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, address.c_str(), static_cast<int>(address.size()), &extent);
  ::SelectObject(dc, previous);
  ::ReleaseDC(edit, dc);
  RECT inside;
  ::GetClientRect(edit, &inside);
  // EM_GETMARGINS packs the left margin into the low word and the right one into the high word.
  const auto margins = static_cast<DWORD>(::SendMessageW(edit, EM_GETMARGINS, 0, 0));
  EXPECT_LE(extent.cx, inside.right - LOWORD(margins) - HIWORD(margins));
  ::SendMessageW(edit, WM_CHAR, 'x', 0);
  ::SendMessageW(edit, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(window_->Edit1->Text(), update::build::kLoginUrl);
}

TEST_F(WindowTest, ShownItIsCentredOnTheDesktop) {
  os_ = {2, 5, 1};
  window_->show();
  RECT r;
  ::GetWindowRect(Window(), &r);
  // The virtual screen spans all monitors, and its origin can be negative when one stands left of
  // or above the primary, so the origin is passed along with the size.
  const display::Point expected = display::CentredOrigin(
      ::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
      ::GetSystemMetrics(SM_CXVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN), 498, 300);
  EXPECT_EQ(r.left, expected.x);
  EXPECT_EQ(r.top, expected.y);
  EXPECT_TRUE(::IsWindowVisible(Window()));
}

TEST_F(WindowTest, TheRunStartsOnceAboutASecondAfterTheShow) {
  os_ = {2, 5, 1};  // the notice: a run that ends at once
  window_->show();
  EXPECT_TRUE(window_->Timer1->Enabled());
  EXPECT_EQ(window_->Timer1->Interval(), 1000u);
  // Well short of the timer's 1000 ms, to leave room for a slow machine.
  Pump(700);
  EXPECT_EQ(runs_, 0) << "not before the second is up";
  Pump(3000, [this] { return runs_ > 0; });
  EXPECT_EQ(runs_, 1);
  EXPECT_FALSE(window_->Timer1->Enabled());
  // Longer than two further intervals, so a timer left running would have raised the count.
  Pump(2500);
  EXPECT_EQ(runs_, 1) << "idle afterwards, nothing starts again";
}

TEST_F(WindowTest, OnXpTheNoticeReplacesTheProgressPanelAndTabReachesItsControls) {
  os_ = {2, 5, 1};
  window_->show();
  ::SetForegroundWindow(Window());
  Pump(100);
  EXPECT_EQ(::GetFocus(), Window()) << "the progress panel has no tab stop";
  Pump(3000, [this] { return runs_ > 0; });
  EXPECT_FALSE(window_->Panel1->Visible());
  EXPECT_TRUE(window_->Panel2->Visible());
  EXPECT_EQ(downloads_, 0);
  EXPECT_EQ(::GetFocus(), Window()) << "the switch moves no focus";

  // Activated again with no control focused, the first tab stop takes the focus.
  HWND other = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
  ::SetForegroundWindow(other);
  // The other window has to become active first; otherwise bringing the updater window forward
  // again would be no activation at all.
  Pump(100);
  ::SetForegroundWindow(Window());
  Pump(100);
  ::DestroyWindow(other);
  EXPECT_EQ(::GetFocus(), window_->Edit1->Handle());
  DWORD start = 1, end = 1;
  ::SendMessageW(window_->Edit1->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  // Equal ends mean a bare caret with no text selected.
  EXPECT_EQ(start, end) << "taking the focus selects nothing";

  // The key is posted, so it passes through the message loop as a real one does; a sent message
  // would go directly to the window procedure.
  auto tab = [] {
    ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    Pump(100);
    return ::GetFocus();
  };
  // With two tab stops on the panel, the second Tab wraps round to the address box.
  EXPECT_EQ(tab(), window_->Button1->Handle());
  EXPECT_EQ(tab(), window_->Edit1->Handle());
  ::SendMessageW(window_->Edit1->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, end) << "nor does Tab select anything";
}

TEST_F(WindowTest, TheButtonLooksLikeTheDefaultOnlyWhileItHasTheFocus) {
  // Brings up the notice directly rather than through a run. The waits below add up to 300 ms,
  // less than the second after which the timer would start one.
  window_->ShowNotice();
  window_->show();
  ::SetForegroundWindow(Window());
  HWND button = window_->Button1->Handle();
  const auto looks_default = [button] {
    // The button type is a number in the low bits, not a set of flags. Testing the one bit of
    // BS_DEFPUSHBUTTON (1) would also accept BS_AUTOCHECKBOX (3), so the whole field is compared.
    return (::GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  };
  EXPECT_FALSE(looks_default());
  ::SetFocus(window_->Edit1->Handle());
  ::PostMessageW(window_->Edit1->Handle(), WM_KEYDOWN, VK_TAB, 0);
  Pump(100);
  // Without the focus on the button the checks that follow would say nothing, so the test stops
  // here.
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
    EXPECT_FALSE(ui::Application().Terminated()) << key;
  }
  ::SetFocus(window_->Button1->Handle());
  ::PostMessageW(window_->Button1->Handle(), WM_KEYDOWN, VK_RETURN, 0);
  Pump(500, [] { return ui::Application().Terminated(); });
  EXPECT_TRUE(ui::Application().Terminated());
}

TEST_F(WindowTest, TheOkButtonAndACloseRequestEndTheLoopWithoutHidingTheWindow) {
  for (const char* how : {"OK button", "close request"}) {
    SCOPED_TRACE(how);
    // Each way of closing has its own application and window, so a Terminated() set in the first
    // pass cannot satisfy the second. The request is posted before Run() starts and waits in the
    // queue for the loop.
    ui::TApplication application(0, nullptr);
    ui::TUpdaterMainFrm window;
    window.show();
    if (std::string(how) == "OK button") {
      window.ShowNotice();
      ::PostMessageW(window.Button1->Handle(), BM_CLICK, 0, 0);
    } else {
      ::PostMessageW(window.Handle(), WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(application.Run(), 0);
    EXPECT_TRUE(application.Terminated());
    EXPECT_TRUE(::IsWindowVisible(window.Handle()));
  }
}

TEST_F(WindowTest, ACloseRequestDuringTheDownloadLetsTheRunFinishThenTheLoopEnds) {
  events_ = {{100, 0}, {100, 50}, {100, 100}};
  on_event_ = [this] {
    // Posts the request once, during the first event, while two more events are still to come.
    if (labels_.size() == 1) ::PostMessageW(Window(), WM_CLOSE, 0, 0);
  };
  window_->show();
  Pump(5000, [this] { return installs_ > 0; });
  EXPECT_EQ(labels_, (std::vector<std::string>{"0%", "50%", "100%"})) << "the transfer went on";
  EXPECT_EQ(installs_, 1) << "the product is installed and started all the same";
  EXPECT_TRUE(application_.Terminated());
  EXPECT_EQ(application_.Run(), 0) << "the loop ends without further input";
}

using testing_support::ProgressCase;

class ProgressTest : public WindowTest, public ::testing::WithParamInterface<ProgressCase> {};

// Runs the table's events through a whole update, then compares the label recorded after each one,
// and the bar's final state, with the row.
TEST_P(ProgressTest, TheLabelFollowsTheCountAndTheUpdateCompletes) {
  const ProgressCase& c = GetParam();
  probe_length_ = c.probe_length;
  events_ = c.events;
  window_->show();
  Pump(5000, [this] { return installs_ > 0; });
  EXPECT_EQ(labels_, c.labels);
  EXPECT_EQ(installs_, 1);
  EXPECT_EQ(window_->ProgressBar1->Busy(), c.busy);
  EXPECT_EQ((::GetWindowLongPtrW(window_->ProgressBar1->Handle(), GWL_STYLE) & PBS_MARQUEE) != 0, c.busy);
  if (!c.busy) {
    // A marquee has no position worth comparing, so this is for counted progress. Such a row needs
    // at least one event, since back() on an empty vector is undefined.
    EXPECT_EQ(::SendMessageW(window_->ProgressBar1->Handle(), PBM_GETPOS, 0, 0), positions_.back());
  }
  EXPECT_EQ(window_->Label3->Bounds().left, 415) << "the label keeps its left edge";
}

INSTANTIATE_TEST_SUITE_P(Table, ProgressTest, ::testing::ValuesIn(testing_support::ProgressCases()),
                         testing_support::ProgressCaseName);

using testing_support::AmountCase;

class AmountTest : public WindowTest, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(AmountTest, TheAmountEndsInsideThePanel) {
  probe_length_ = 0;
  // A length of -1 stands for one the server did not announce, so the label shows an amount
  // instead of a percentage. The second event carries the widest one.
  events_ = {{-1, 0}, {-1, GetParam().bytes}};
  window_->show();
  Pump(5000, [this] { return installs_ > 0; });
  ASSERT_EQ(labels_.size(), 2u);
  EXPECT_EQ(window_->Label3->Caption(), labels_.back());
  // The panel is 498 wide and its edge takes 2 pixels on each side, leaving 494, and 492 after the
  // bevels. With its left edge at 415, the label may be at most 77 pixels wide.
  RECT inner;
  ::GetClientRect(window_->Panel1->Handle(), &inner);
  inner.right -= 2;  // the two bevels inside the client edge
  EXPECT_LE(window_->Label3->Bounds().right, inner.right) << labels_.back();
}

INSTANTIATE_TEST_SUITE_P(Widest, AmountTest, ::testing::ValuesIn(testing_support::WidestAmounts()),
                         testing_support::AmountCaseName);

TEST_F(WindowTest, AFailureIsShownInABoxCaptionedWithTheTitleAndTheWindowStays) {
  struct Case {
    const char* name;
    std::int64_t probe_length;
    const char* probe_failure;
    const char* text;
  };
  // 3000000000 is above 2147483647, the largest signed 32-bit value, and -1 lies below the bar's
  // minimum of 0. Both are refused before any download starts.
  const Case cases[] = {
      {"probe failure", 100, "Invalid URL", "Invalid URL"},
      {"length the bar cannot hold", 3000000000LL, nullptr, "TProgressBar property out of range"},
      {"negative length", -1, nullptr, "TProgressBar property out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::TApplication application(0, nullptr);
    // Builds a new window under this case's application, in place of the one before.
    SetUp();
    probe_length_ = c.probe_length;
    probe_failure_ = c.probe_failure;
    events_ = {{100, 0}};
    downloads_ = 0;
    // Created before the show, with the title of this case's application, so the box is caught as
    // soon as it opens.
    BoxCatcher catcher(application.Title());
    window_->show();
    Pump(6000, [&] { return !catcher.Boxes().empty() && runs_ > 0; });
    // Time for a second box to turn up, so that the count of one below means exactly one.
    Pump(300);
    const std::vector<SeenBox> boxes = catcher.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(application.Title(), "main_frm_win32_test") << "the file name, cut at its first full stop";
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_FALSE(boxes[0].icon);
    EXPECT_EQ(boxes[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(boxes[0].owner, Window()) << "modal to the window";
    EXPECT_EQ(downloads_, 0);
    // Still the text the label starts with; the event in events_ would have changed it to "0%".
    EXPECT_EQ(window_->Label3->Caption(), "100%");
    EXPECT_TRUE(window_->Panel1->Visible());
    EXPECT_TRUE(::IsWindowVisible(Window()));
    EXPECT_FALSE(application.Terminated());
  }
}

TEST_F(WindowTest, TheDefaultErrorDisplayAddsAFullStopAndShowsTheStopIcon) {
  struct Case {
    // An exception_ptr keeps the concrete type, which decides between a box and silence.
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
    // HandleException runs on this thread and its box is modal, so the catcher's thread has to be
    // there already to press OK.
    BoxCatcher catcher(application_.Title());
    application_.HandleException(c.failure);
    // The silent case needs the wait too: an empty list proves something only after a box has had
    // time to appear.
    Pump(300);
    const std::vector<SeenBox> boxes = catcher.Boxes();
    if (c.text == nullptr) {
      EXPECT_TRUE(boxes.empty());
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
  BoxCatcher catcher(application_.Title());
  window_->show();
  // Far beyond the timer's one second, so a count of 0 means that no run was started, not that it
  // is late.
  Pump(2500);
  const std::vector<SeenBox> boxes = catcher.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Not enough timers available.");
  EXPECT_TRUE(boxes[0].icon);
  EXPECT_TRUE(::IsWindowVisible(Window())) << "the window is still placed and shown";
  EXPECT_EQ(runs_, 0);
}

}  // namespace
