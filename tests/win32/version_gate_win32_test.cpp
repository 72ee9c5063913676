// The real updater.exe under wine, with the Windows version wine reports set per program in its
// registry (AppDefaults), which the stand-in product confirms under the same name: on XP (5.1) the
// notice is shown and nothing is touched; 5.2, 6.1 and Windows 10 update. Also the show request the
// program is started with, and the exit code 0.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/message_box_reader_win32.h"
#include "update/platform/utf16_text.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ClassOf;
using testing_support::ReadBox;
using testing_support::SeenBox;
using testing_support::WindowOf;

// Waits up to ms milliseconds for found() to give a window.
HWND WaitFor(int ms, const std::function<HWND()>& found) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (HWND window = found()) return window;
    ::Sleep(50);
  }
  return nullptr;
}

std::vector<HWND> Panels(HWND window) {
  std::vector<HWND> panels;
  for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) == "TPanel") panels.push_back(child);
  }
  return panels;
}

bool Visible(HWND window) { return (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

// The Windows version wine reports to programs named exe_name; an empty version removes the setting.
void SetWineVersion(const std::wstring& exe_name, const std::wstring& version) {
  const std::wstring key = L"Software\\Wine\\AppDefaults\\" + exe_name;
  if (version.empty()) {
    ::RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
    return;
  }
  HKEY settings = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &settings, nullptr),
            ERROR_SUCCESS);
  const LONG set =
      ::RegSetValueExW(settings, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                       static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(settings);
  ASSERT_EQ(set, ERROR_SUCCESS);
}

// The Windows version wine tells programs named exe_name, as the stand-in product records it.
std::string ToldVersion(const fs::path& dir, const std::wstring& exe_name) {
  const fs::path probe_dir = dir / "probe";
  fs::create_directory(probe_dir);
  const fs::path probe = probe_dir / exe_name;
  if (!::CopyFileW(update::ToUtf16(PRODUCT_EXE).c_str(), probe.c_str(), TRUE)) return "no copy";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + probe.wstring() + L"\"";
  if (!::CreateProcessW(probe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, probe_dir.c_str(),
                        &startup, &process))
    return "not started";
  ::WaitForSingleObject(process.hProcess, 30000);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  std::string told;
  std::getline(std::ifstream(probe_dir / "product-started.txt"), told);
  return told;
}

struct GateCase {
  const char* name;
  const wchar_t* version;  // as wine names it: winxp, winxp64, win7, win10
  const char* told;        // what the stand-in product records under the same file name
  bool notice;
  WORD show;  // the show request the program is started with
};

class VersionGateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(VersionGateTest, OnlyXpShowsTheNoticeAndLeavesEverythingAlone) {
  const GateCase& c = GetParam();
  testing_support::TempDir dir;
  const std::wstring exe_name = std::wstring(L"gate_") + update::ToUtf16(c.name) + L".exe";
  const fs::path exe = dir.path() / exe_name;
  ASSERT_TRUE(::CopyFileW(update::ToUtf16(UPDATER_EXE).c_str(), exe.c_str(), TRUE)) << UPDATER_EXE;
  SetWineVersion(exe_name, c.version);
  ASSERT_EQ(ToldVersion(dir.path(), exe_name), std::string("started ") + c.told) << "wine tells that version";
  std::ofstream(dir.path() / "kelvor.zip") << "stale archive";
  // Nothing listens on the discard port: a run that gets that far fails with a message.
  std::ofstream(dir.path() / "sys.ini") << "[system]\r\nbaseDownLoadUrl=http://127.0.0.1:9/\r\n";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = c.show;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + exe.wstring() + L"\"";
  ASSERT_TRUE(::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               dir.path().c_str(), &startup, &process));
  const DWORD pid = process.dwProcessId;

  HWND window = WaitFor(10000, [pid] { return WindowOf(pid, "TUpdaterMainFrm"); });
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(::IsZoomed(window) != 0, c.show == SW_SHOWMAXIMIZED);
  EXPECT_EQ(::IsIconic(window) != 0, c.show == SW_SHOWMINNOACTIVE);
  const std::string caption = update::ToUtf8(exe_name.substr(0, exe_name.find(L'.')));  // the title
  HWND box = WaitFor(c.notice ? 3000 : 15000, [pid] { return WindowOf(pid, "#32770"); });
  const std::vector<HWND> panels = Panels(window);
  ASSERT_EQ(panels.size(), 2u);
  if (c.notice) {
    EXPECT_EQ(box, nullptr) << "nothing to report";
    EXPECT_FALSE(Visible(panels[0]));
    EXPECT_TRUE(Visible(panels[1]));
    EXPECT_TRUE(fs::exists(dir.path() / "kelvor.zip")) << "XP touches no file";
  } else {
    ASSERT_NE(box, nullptr) << "the run reached the network and failed there";
    const SeenBox seen = ReadBox(box, caption);
    EXPECT_FALSE(seen.text.empty());
    EXPECT_FALSE(seen.icon);
    EXPECT_TRUE(Visible(panels[0]));
    EXPECT_FALSE(Visible(panels[1]));
    EXPECT_FALSE(fs::exists(dir.path() / "kelvor.zip")) << "the stale archive is removed";
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  if (c.show == SW_SHOWMAXIMIZED) {
    RECT client, panel;
    ::GetClientRect(window, &client);
    ::GetWindowRect(panels[c.notice ? 1 : 0], &panel);
    EXPECT_EQ(panel.right - panel.left, client.right) << "the panels fill the maximised window";
  }

  // A close request ends the program, with exit code 0.
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(::WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
  DWORD exit_code = 1;
  ::GetExitCodeProcess(process.hProcess, &exit_code);
  EXPECT_EQ(exit_code, 0u);
  ::TerminateProcess(process.hProcess, 1);  // only if it is still there
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  SetWineVersion(exe_name, L"");
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionGateTest,
                         ::testing::Values(GateCase{"winxp", L"winxp", "5.1", true, SW_SHOWNORMAL},
                                           GateCase{"winxp64", L"winxp64", "5.2", false, SW_SHOWNORMAL},
                                           GateCase{"win7", L"win7", "6.1", false, SW_SHOWNORMAL},
                                           // Windows 10 tells 6.2 to a program whose manifest
                                           // names no later Windows, and wine does the same.
                                           GateCase{"win10", L"win10", "6.2", false, SW_SHOWNORMAL},
                                           GateCase{"maximised", L"winxp", "5.1", true, SW_SHOWMAXIMIZED},
                                           // Minimised, the run still starts a second later.
                                           GateCase{"minimised", L"winxp", "5.1", true, SW_SHOWMINNOACTIVE}),
                         [](const auto& row) { return std::string(row.param.name); });

// The program's resources as the system reads them from the file.
class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = ::LoadLibraryExW(update::ToUtf16(UPDATER_EXE).c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override { ::FreeLibrary(module_); }

  std::string Resource(LPCWSTR name, LPCWSTR type) const {
    HRSRC found = ::FindResourceW(module_, name, type);
    if (found == nullptr) return {};
    const auto* data = static_cast<const char*>(::LockResource(::LoadResource(module_, found)));
    return std::string(data, ::SizeofResource(module_, found));
  }

  HMODULE module_ = nullptr;
};

TEST_F(ProgramResources, TheManifestAsksForCommonControls6NoElevationAndNoBitmapScaling) {
  const std::string manifest = Resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  // The window lays itself out at the monitor's DPI: per monitor where the system has it (version
  // 2 first), the system's DPI on Vista to 8.
  for (const char* part :
       {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"", "processorArchitecture=\"*\"",
        "language=\"*\"", "level=\"asInvoker\"", "uiAccess=\"false\"",
        "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>",
        "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, "
        "PerMonitor</dpiAwareness>"}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(manifest.find("supportedOS"), std::string::npos) << "no supported system versions";
}

TEST_F(ProgramResources, TheIconIsOne48By48ImageOf32Bits) {
  const std::string group = Resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_EQ(group.size(), 6u + 14u) << "one image";
  EXPECT_EQ(static_cast<unsigned char>(group[6]), 48);
  EXPECT_EQ(static_cast<unsigned char>(group[7]), 48);
  EXPECT_EQ(static_cast<unsigned char>(group[12]), 32) << "bits per pixel";
}

TEST_F(ProgramResources, TheVersionIs1000InUsEnglishWithCodePage1252) {
  const std::string version = Resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // RT_VERSION
  ASSERT_GT(version.size(), 40u + sizeof(VS_FIXEDFILEINFO));
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, version.data() + 40, sizeof fixed);  // after the header and its key, aligned
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed.dwFileVersionLS, 0u);
  EXPECT_EQ(fixed.dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed.dwProductVersionLS, 0u);
  const std::wstring text(reinterpret_cast<const wchar_t*>(version.data()), version.size() / 2);
  EXPECT_NE(text.find(L"040904E4"), std::wstring::npos) << "US English, code page 1252";
  EXPECT_NE(text.find(L"1.0.0.0"), std::wstring::npos);
  const std::wstring translation = std::wstring(L"Translation") + L'\0';
  const std::size_t at = text.find(translation);
  ASSERT_NE(at, std::wstring::npos);
  // The value follows, aligned to 4 bytes: language 0x0409, code page 1252.
  std::size_t value = (at + translation.size()) * 2;
  value = (value + 3) / 4 * 4;
  ASSERT_LE(value + 4, version.size());
  EXPECT_EQ(static_cast<unsigned char>(version[value]) | static_cast<unsigned char>(version[value + 1]) << 8,
            0x0409);
  EXPECT_EQ(static_cast<unsigned char>(version[value + 2]) | static_cast<unsigned char>(version[value + 3])
                                                                 << 8,
            1252);
}

}  // namespace
