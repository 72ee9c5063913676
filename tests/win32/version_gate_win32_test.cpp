// The real updater.exe under wine, with the Windows version wine reports set per program in its
// registry (AppDefaults), which the stand-in product confirms under the same name: on XP (5.1) the
// notice is shown and nothing is touched; 5.2, 6.1 and Windows 10 update. Also the show request the
// program is started with, the exit code 0, and a manifest of another program's making beside it.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/wait_bound.h"
#include "tests/support/message_box_reader_win32.h"
#include "update/platform/utf16_text.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ClassOf;
using testing_support::kWaitBound;
using testing_support::ReadBox;
using testing_support::SeenBox;
using testing_support::WindowOf;

constexpr int kBoundMs = static_cast<int>(std::chrono::milliseconds(kWaitBound).count());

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

// The notice panel, the second, once it shows.
HWND ShownNotice(const std::vector<HWND>& panels) { return Visible(panels[1]) ? panels[1] : nullptr; }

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

// The program, asked to end, ends with exit code expected; it is ended if it still runs.
void ExpectEndsWith(const PROCESS_INFORMATION& process, DWORD expected) {
  EXPECT_EQ(::WaitForSingleObject(process.hProcess, kBoundMs), WAIT_OBJECT_0);
  DWORD exit_code = 99;
  ::GetExitCodeProcess(process.hProcess, &exit_code);
  EXPECT_EQ(exit_code, expected);
  ::TerminateProcess(process.hProcess, 1);  // only if it is still there
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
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
  ::WaitForSingleObject(process.hProcess, kBoundMs);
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

  HWND window = WaitFor(kBoundMs, [pid] { return WindowOf(pid, "TUpdaterMainFrm"); });
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(::IsZoomed(window) != 0, c.show == SW_SHOWMAXIMIZED);
  EXPECT_EQ(::IsIconic(window) != 0, c.show == SW_SHOWMINNOACTIVE);
  const std::string caption = update::ToUtf8(exe_name.substr(0, exe_name.find(L'.')));  // the title
  const std::vector<HWND> panels = Panels(window);
  ASSERT_EQ(panels.size(), 2u);
  // The notice is up once the version is read; a run shows its failure once it has tried the network.
  // Either is waited for; then no box may follow the notice for a while.
  if (c.notice) {
    ASSERT_NE(WaitFor(kBoundMs, [&panels] { return ShownNotice(panels); }), nullptr) << "the notice";
  }
  HWND box = WaitFor(c.notice ? 3000 : kBoundMs, [pid] { return WindowOf(pid, "#32770"); });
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

  // A close request ends the program: 0 after the notice, 1 after a failure shown.
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  ExpectEndsWith(process, c.notice ? 0 : 1);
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

// A manifest beside the program, updater.exe.manifest, as products of XP's time ship one: it names
// the program and its execution level, and no common controls version 6, so on XP the loader
// activates the system folder's comctl32 (5.8x), which exports no subclassing function by name.
// XP's loader takes such a file in preference to the program's own manifest; Windows since Vista,
// and wine, take the program's own and read the file only when the program has none. Rows whose
// copy has its own manifest hidden therefore load as XP would. Which comctl32 the program loaded
// shows which manifest was read: the side-by-side version 6 or the system folder's.
constexpr char kManifestOfItsTime[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <assemblyIdentity type="win32" name="Kelvor.Updater" version="1.0.0.0" processorArchitecture="*"/>
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3">
    <security>
      <requestedPrivileges>
        <requestedExecutionLevel level="asInvoker" uiAccess="false"/>
      </requestedPrivileges>
    </security>
  </trustInfo>
</assembly>
)";
constexpr char kManifestOfVersion6[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                        processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
</assembly>
)";

struct ManifestCase {
  const char* name;
  bool own_manifest;  // whether the copy keeps the manifest it was built with
  const char* beside;
  bool side_by_side_comctl32;  // comctl32 version 6 from the side-by-side store, else the system folder's
};

std::ostream& operator<<(std::ostream& out, const ManifestCase& c) { return out << c.name; }

// The full path of the comctl32.dll that process loaded, in lower case; empty if none.
std::wstring LoadedComctl32(DWORD process) {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process);
  if (snapshot == INVALID_HANDLE_VALUE) return {};
  std::wstring path;
  MODULEENTRY32W module{};
  module.dwSize = sizeof module;
  for (BOOL more = ::Module32FirstW(snapshot, &module); more; more = ::Module32NextW(snapshot, &module)) {
    if (::lstrcmpiW(module.szModule, L"comctl32.dll") == 0) path = module.szExePath;
  }
  ::CloseHandle(snapshot);
  ::CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
  return path;
}

// Hides the manifest the program was built with from the loader: its resource type, the root
// directory's last entry (entries are sorted by number, and no type comes after RT_MANIFEST's 24
// here), is renumbered to one no loader looks for. Written by hand because wine's
// UpdateResourceW leaves the entry in place when asked to delete it.
void HideOwnManifest(const fs::path& exe) {
  std::fstream file(exe, std::ios::in | std::ios::out | std::ios::binary);
  const auto read = [&file](std::streamoff at, auto& value) {
    file.seekg(at);
    file.read(reinterpret_cast<char*>(&value), sizeof value);
  };
  IMAGE_DOS_HEADER dos;
  read(0, dos);
  IMAGE_NT_HEADERS nt;
  read(dos.e_lfanew, nt);
  const DWORD resources = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress;
  std::streamoff sections =
      dos.e_lfanew + offsetof(IMAGE_NT_HEADERS, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
  std::streamoff root = 0;
  for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i, sections += sizeof(IMAGE_SECTION_HEADER)) {
    IMAGE_SECTION_HEADER section;
    read(sections, section);
    if (resources >= section.VirtualAddress && resources < section.VirtualAddress + section.Misc.VirtualSize)
      root = section.PointerToRawData + (resources - section.VirtualAddress);
  }
  ASSERT_NE(root, 0) << "the program has resources";
  IMAGE_RESOURCE_DIRECTORY directory;
  read(root, directory);
  const std::streamoff last = root + static_cast<std::streamoff>(sizeof directory) +
                              (directory.NumberOfNamedEntries + directory.NumberOfIdEntries - 1) *
                                  static_cast<std::streamoff>(sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY));
  DWORD type = 0;
  read(last, type);
  ASSERT_EQ(type, 24u) << "RT_MANIFEST is the last type";
  type = 0x7FFF;
  file.seekp(last);
  file.write(reinterpret_cast<const char*>(&type), sizeof type);
  ASSERT_TRUE(file.good());
}

class ManifestBesideTheProgram : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestBesideTheProgram, LoadsAndShowsTheNotice) {
  const ManifestCase& c = GetParam();
  testing_support::TempDir dir;
  const std::wstring exe_name = std::wstring(L"manifest_") + update::ToUtf16(c.name) + L".exe";
  const fs::path exe = dir.path() / exe_name;
  ASSERT_TRUE(::CopyFileW(update::ToUtf16(UPDATER_EXE).c_str(), exe.c_str(), TRUE)) << UPDATER_EXE;
  if (!c.own_manifest) {
    ASSERT_NO_FATAL_FAILURE(HideOwnManifest(exe));
  }
  std::ofstream(fs::path(exe).concat(".manifest"), std::ios::binary) << c.beside;
  // XP: the notice panel, the one thing that user sees.
  SetWineVersion(exe_name, L"winxp");

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + exe.wstring() + L"\"";
  ASSERT_TRUE(::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               dir.path().c_str(), &startup, &process))
      << "the loader refuses the program: error " << ::GetLastError();
  const DWORD pid = process.dwProcessId;
  HWND window = WaitFor(kBoundMs, [pid] { return WindowOf(pid, "TUpdaterMainFrm"); });
  ASSERT_NE(window, nullptr);
  const std::wstring comctl32 = LoadedComctl32(pid);
  ASSERT_FALSE(comctl32.empty()) << "the program loads comctl32";
  EXPECT_EQ(comctl32.find(L"\\winsxs\\") != std::wstring::npos, c.side_by_side_comctl32) << comctl32;
  const std::vector<HWND> panels = Panels(window);
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_NE(WaitFor(kBoundMs, [&panels] { return ShownNotice(panels); }), nullptr) << "the notice";
  EXPECT_FALSE(Visible(panels[0]));
  // The notice's OK button ends the program, with exit code 0.
  HWND ok = ::FindWindowExW(panels[1], nullptr, L"Button", nullptr);
  ASSERT_NE(ok, nullptr);
  ::PostMessageW(ok, BM_CLICK, 0, 0);
  ExpectEndsWith(process, 0);
  SetWineVersion(exe_name, L"");
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, ManifestBesideTheProgram,
    ::testing::Values(
        // Windows since Vista: the program's own manifest holds; the file beside it is not read.
        ManifestCase{"its_time_beside_the_own", true, kManifestOfItsTime, true},
        // XP: the file beside the program is the manifest, and version 6 is not activated.
        ManifestCase{"its_time_alone", false, kManifestOfItsTime, false},
        // The same copy with a file that asks for version 6 gets it: the file is what was read.
        ManifestCase{"version_6_alone", false, kManifestOfVersion6, true}),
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
