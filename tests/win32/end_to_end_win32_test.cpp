// updater.exe end to end under wine: a copy of the program with sys.ini beside it, started in a
// fresh scratch directory against the loopback package server. A Windows program cannot stop a
// Linux server, so tests/win32/with_loopback_server.sh runs one around this program and announces
// it in UPDATER_TEST_PACKAGE_SERVER ("PORT <n> <directory>"); each test serves its package from a
// path of its own under that directory, and the server's requests.log shows what it answered.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/package_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_bound.h"
#include "tests/support/zip_writer.h"
#include "tests/support/message_box_reader_win32.h"
#include "ui_win32/controls.h"
#include "update/failure_texts.h"
#include "update/platform/busy_retry.h"
#include "update/platform/platform.h"
#include "update/platform/utf16_text.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::kWaitBound;
using testing_support::ReadBox;
using testing_support::ReadFile;
using testing_support::SeenBox;
using testing_support::Snapshot;
using testing_support::WindowOf;
using testing_support::WriteFile;

// wine maps the Unix root to drive Z:.
const fs::path kUpdaterExe = "Z:" UPDATER_EXE;
const fs::path kProductExe = "Z:" PRODUCT_EXE;
const fs::path kHolderExe = "Z:" HOLDER_EXE;
// The application title: the program's file name without its extension.
constexpr char kCaption[] = "updater";
constexpr char kMarker[] = "product-started.txt";

bool WaitUntil(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    ::Sleep(50);
  }
  return true;
}

// A limit as the system's waits take it.
DWORD Milliseconds(std::chrono::milliseconds limit) { return static_cast<DWORD>(limit.count()); }

// Directory contents as Snapshot lists them, a long content shortened to its size and CRC, so a
// failure message stays readable when a program file or a package turns up.
std::map<std::string, std::string> Shortened(std::map<std::string, std::string> listing) {
  for (auto& [name, content] : listing) {
    if (content.size() <= 64) continue;
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", testing_support::Crc32(content));
    content = std::to_string(content.size()) + " bytes, CRC " + crc;
  }
  return listing;
}

std::map<std::string, std::string> Listing(const fs::path& dir) { return Shortened(Snapshot(dir)); }

// A message box of the updater, found by its caption.
HWND WaitForBox(DWORD process) {
  HWND box = nullptr;
  WaitUntil(kWaitBound, [&] { return (box = WindowOf(process, "#32770", kCaption)) != nullptr; });
  return box;
}

// updater.exe as a user starts it, its standard error (which a window program has only when its
// starter hands one over, as a script does) in a file; a program still running when the test ends
// is ended.
class Program {
 public:
  Program(const fs::path& exe, const fs::path& current_directory, const fs::path& standard_error) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE errors = ::CreateFileW(standard_error.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (errors == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make " + standard_error.string());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = errors;
    std::wstring command = L"\"" + exe.wstring() + L"\"";
    const bool started = ::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          current_directory.c_str(), &startup, &info_);
    ::CloseHandle(errors);
    if (!started) throw std::runtime_error("cannot start " + exe.string());
  }
  ~Program() {
    if (!WaitFor(0ms)) ::TerminateProcess(info_.hProcess, 1);
    ::CloseHandle(info_.hThread);
    ::CloseHandle(info_.hProcess);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  DWORD id() const { return info_.dwProcessId; }
  // Whether the 32-bit program runs on a 64-bit Windows (WOW64).
  bool UnderWow64() const {
    BOOL wow64 = FALSE;
    return ::IsWow64Process(info_.hProcess, &wow64) && wow64;
  }
  // The exit code once the program has ended within limit; nothing while it still runs.
  std::optional<DWORD> WaitFor(std::chrono::milliseconds limit) const {
    if (::WaitForSingleObject(info_.hProcess, Milliseconds(limit)) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }
  // The close request a user gives the window.
  void Close() const {
    HWND window = WindowOf(id(), "TUpdaterMainFrm");
    ASSERT_NE(window, nullptr);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  }

 private:
  PROCESS_INFORMATION info_{};
};

// A file opened the way a running program holds its own: others may read it, not write, rename or
// delete it.
class HeldFile {
 public:
  explicit HeldFile(const fs::path& file)
      : handle_(
            ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (held()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// tests/win32/hold_file_win32.cpp holding a file in a process of its own, as the product still
// closing or a virus scanner does, until Release() or the end of this object. It announces that it
// holds the file by setting an event it inherits.
class FileHolder {
 public:
  explicit FileHolder(const fs::path& file) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE read_end = nullptr;
    if (!::CreatePipe(&read_end, &release_, &inheritable, 0)) throw std::runtime_error("no pipe");
    ::SetHandleInformation(release_, HANDLE_FLAG_INHERIT, 0);
    held_ = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    if (held_ == nullptr) throw std::runtime_error("no event");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = read_end;
    std::wstring command = L"\"" + kHolderExe.wstring() + L"\" \"" + file.wstring() + L"\" " +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(held_));
    const bool started = ::CreateProcessW(kHolderExe.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &info_);
    ::CloseHandle(read_end);
    if (!started) {
      ::CloseHandle(release_);
      ::CloseHandle(held_);
      throw std::runtime_error("cannot start " + kHolderExe.string());
    }
  }
  ~FileHolder() {
    Release();
    ::TerminateProcess(info_.hProcess, 1);  // only if it is still there
    ::CloseHandle(held_);
    ::CloseHandle(info_.hThread);
    ::CloseHandle(info_.hProcess);
  }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  // Whether the holder has said it holds the file (it ends instead when it cannot open it).
  bool Announced() const {
    const HANDLE either[] = {held_, info_.hProcess};
    return ::WaitForMultipleObjects(2, either, FALSE, Milliseconds(kWaitBound)) == WAIT_OBJECT_0;
  }
  // Whether the holder still runs, and so holds the file.
  bool holding() const { return ::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
  // The end of its standard input: it closes the file and ends.
  void Release() {
    if (release_ == nullptr) return;
    ::CloseHandle(release_);
    release_ = nullptr;
    ::WaitForSingleObject(info_.hProcess, Milliseconds(kWaitBound));
  }

 private:
  HANDLE release_ = nullptr;
  HANDLE held_ = nullptr;
  PROCESS_INFORMATION info_{};
};

// Whether the system refuses to rename file with a sharing violation, as it must while another
// process holds it without FILE_SHARE_DELETE (a rename that goes through is undone).
bool RefusedToRename(const fs::path& file) {
  const fs::path moved = fs::path(file).concat(".renamed");
  if (::MoveFileExW(file.c_str(), moved.c_str(), 0)) {
    ::MoveFileExW(moved.c_str(), file.c_str(), 0);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

class EndToEndWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ReadServer()) << "UPDATER_TEST_PACKAGE_SERVER names no running package server";
    site_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(root_ / site_);
    fs::create_directories(bin_);
    fs::create_directories(work_);
    ASSERT_TRUE(::CopyFileW(kUpdaterExe.c_str(), (bin_ / "updater.exe").c_str(), TRUE)) << kUpdaterExe;
    std::ofstream(bin_ / "sys.ini") << "[system]\r\nbaseDownLoadUrl=http://127.0.0.1:" << port_ << "/"
                                    << site_ << "/\r\n";
  }

  void Serve(const std::string& package) {
    std::ofstream(root_ / site_ / "kelvor.zip", std::ios::binary) << package;
  }
  std::unique_ptr<Program> Start() const {
    return std::make_unique<Program>(bin_ / "updater.exe", work_, dir_.path() / "stderr.txt");
  }
  // What the program wrote on standard error.
  std::string StandardError() const { return ReadFile(dir_.path() / "stderr.txt"); }
  // The package address as the program reports it.
  std::string PackageUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + site_ + "/kelvor.zip";
  }

  // Whether the server has answered a request of this test's package, e.g. "GET" with 404.
  bool Answered(const std::string& method, int status) const {
    const std::string line = method + " /" + site_ + "/kelvor.zip " + std::to_string(status);
    std::ifstream log(root_ / "requests.log");
    for (std::string seen; std::getline(log, seen);) {
      if (seen == line) return true;
    }
    return false;
  }

  // The full path of a file of the current directory, as the failure texts name it.
  std::string Full(const std::string& relative) const {
    return (work_ / relative).lexically_normal().string();
  }

  // The update stopped by a held data/readme.txt: the failure box names it with the system's text,
  // every file is as it was (the saved package and the lock file aside), and OK, then a close
  // request, end the program with 1, the lock file gone with it.
  void ExpectStoppedByHeldReadme(HWND box, const std::map<std::string, std::string>& before,
                                 const Program& updater) const {
    EXPECT_EQ(ReadBox(box, kCaption).text, "Cannot create file \"" + Full("data/readme.txt") + "\". " +
                                               update::platform::SystemErrorText(ERROR_SHARING_VIOLATION));
    auto after = Listing(work_);
    EXPECT_EQ(after.erase("kelvor.zip"), 1u);
    EXPECT_EQ(after.erase(".kelvor-update.lock"), 1u) << "locked while the program runs";
    EXPECT_EQ(after, before) << "all files or none";
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    updater.Close();
    EXPECT_EQ(updater.WaitFor(kWaitBound), 1u);
    EXPECT_FALSE(fs::exists(work_ / ".kelvor-update.lock"));
  }

  // The sample package with our stand-in product as kelvor.exe.
  static std::string ProductPackage() {
    return testing_support::SampleProductPackage(ReadFile(kProductExe), "data/readme.txt", 200000);
  }

  testing_support::TempDir dir_;
  fs::path bin_ = dir_.path() / "bin";
  fs::path work_ = dir_.path() / "work";

 private:
  bool ReadServer() {
    const char* line = std::getenv("UPDATER_TEST_PACKAGE_SERVER");
    if (line == nullptr) return false;
    std::istringstream in(line);
    std::string word, root;
    if (!(in >> word >> port_) || word != "PORT" || !std::getline(in >> std::ws, root)) return false;
    root_ = "Z:" + root;
    return true;
  }

  int port_ = 0;
  fs::path root_;
  std::string site_;
};

TEST_F(EndToEndWin32, InstallsStartsTheProductAndEndsWithZero) {
  Serve(ProductPackage());
  const auto updater = Start();
  // tests/win32/in_wow64_prefix.sh runs this case once more in a 64-bit prefix.
  EXPECT_EQ(updater->UnderWow64(), std::getenv("UPDATER_TEST_WOW64") != nullptr);
  EXPECT_EQ(updater->WaitFor(kWaitBound), 0u);
  EXPECT_EQ(StandardError(), "updater: product started: " + PackageUrl() + " 200\n");
  EXPECT_FALSE(fs::exists(work_ / ".kelvor-update.lock")) << "the lock file goes with the updater";
  EXPECT_EQ(ReadFile(work_ / "kelvor.exe"), ReadFile(kProductExe));
  EXPECT_EQ(ReadFile(work_ / "data" / "readme.txt"), std::string(200000, 'z'));
  EXPECT_FALSE(fs::exists(work_ / "kelvor.zip"));
  EXPECT_TRUE(WaitUntil(kWaitBound, [this] { return fs::exists(work_ / kMarker); }))
      << "the product is started through WinExec, in the current directory";
  EXPECT_FALSE(fs::exists(bin_ / "kelvor.exe")) << "everything but the settings is in the current directory";
}

TEST_F(EndToEndWin32, A404WritesNothingAndTheWindowStaysUntilClosed) {
  const auto updater = Start();  // nothing served: both the probe and the download get a 404
  ASSERT_TRUE(WaitUntil(kWaitBound, [this] { return Answered("GET", 404); }));
  EXPECT_FALSE(updater->WaitFor(3s)) << "the window stays until it is closed";
  EXPECT_EQ(WindowOf(updater->id(), "#32770"), nullptr) << "a 404 is no failure to report";
  // Nothing but the lock file while the program runs; it goes with the program.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(work_), fs::directory_iterator()),
            std::vector<fs::path>{work_ / ".kelvor-update.lock"});
  updater->Close();
  EXPECT_EQ(updater->WaitFor(kWaitBound), 2u);
  EXPECT_EQ(StandardError(), "updater: nothing installed, status not 200: " + PackageUrl() + " 404\n");
  EXPECT_TRUE(fs::is_empty(work_)) << "the folder as it was found";
}

TEST_F(EndToEndWin32, ABrokenPackageIsReportedAndReplacesNothing) {
  WriteFile(work_ / "kelvor.exe", "old");
  std::string broken = ProductPackage();
  broken.resize(broken.size() / 2);
  Serve(broken);
  const auto updater = Start();
  HWND box = WaitForBox(updater->id());
  ASSERT_NE(box, nullptr) << "the failure is shown";
  EXPECT_EQ(ReadBox(box, kCaption).text, update::kErrorReadingZip);
  // The saved package stays until the next run removes it.
  EXPECT_EQ(Listing(work_),
            Shortened({{".kelvor-update.lock", ""}, {"kelvor.exe", "old"}, {"kelvor.zip", broken}}))
      << "nothing else is written";
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_FALSE(updater->WaitFor(2s)) << "pressing OK leaves the window";
  updater->Close();
  EXPECT_EQ(updater->WaitFor(kWaitBound), 1u);
  EXPECT_EQ(StandardError(), "updater: failure shown: \"Error reading zip file\"\n");
  EXPECT_FALSE(fs::exists(work_ / kMarker));
}

// A connection refused: the box says what the platform says for any failed request; the line on
// standard error says why, in WinHTTP's words.
TEST_F(EndToEndWin32, ARefusedConnectionIsReportedWithItsCause) {
  std::ofstream(bin_ / "sys.ini") << "[system]\r\nbaseDownLoadUrl=http://127.0.0.1:9/\r\n";
  const auto updater = Start();
  HWND box = WaitForBox(updater->id());
  ASSERT_NE(box, nullptr) << "the failure is shown";
  EXPECT_EQ(ReadBox(box, kCaption).text, update::kUnknownError);
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  updater->Close();
  EXPECT_EQ(updater->WaitFor(kWaitBound), 1u);
  EXPECT_EQ(StandardError().rfind("updater: failure shown: \"" + std::string(update::kUnknownError) +
                                      "\"; cause: WinHTTP error 12029",
                                  0),
            0u)
      << StandardError();
}

// Another updater holds the folder: its own box, status 3, and its lock file stays.
TEST_F(EndToEndWin32, AnotherUpdateInTheFolderEndsWithThree) {
  const fs::path lock = work_ / ".kelvor-update.lock";
  HANDLE other =
      ::CreateFileW(lock.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  Serve(ProductPackage());
  const auto updater = Start();
  HWND box = WaitForBox(updater->id());
  ASSERT_NE(box, nullptr) << "the failure is shown";
  EXPECT_EQ(ReadBox(box, kCaption).text, update::kAnotherUpdateRunning);
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  updater->Close();
  EXPECT_EQ(updater->WaitFor(kWaitBound), 3u);
  EXPECT_EQ(StandardError(), "updater: another update is running: \"" +
                                 std::string(update::kAnotherUpdateRunning) +
                                 "\"; cause: " + Full(".kelvor-update.lock") + "\n");
  ::CloseHandle(other);
  EXPECT_TRUE(fs::exists(lock)) << "the other updater's lock file is not this one's to remove";
}

TEST_F(EndToEndWin32, AFileHeldOpenStopsTheUpdateUntilItIsReleased) {
  WriteFile(work_ / "kelvor.exe", "old product");
  fs::create_directory(work_ / "data");
  WriteFile(work_ / "data" / "readme.txt", "old data");
  const auto before = Listing(work_);
  Serve(ProductPackage());
  // The package's last file: the first one is already in place when this one fails.
  HeldFile held(work_ / "data" / "readme.txt");
  ASSERT_TRUE(held.held());
  {
    const auto updater = Start();
    HWND box = WaitForBox(updater->id());
    ASSERT_NE(box, nullptr) << "the failure is shown";
    ExpectStoppedByHeldReadme(box, before, *updater);
  }
  held.Release();
  const auto updater = Start();
  EXPECT_EQ(updater->WaitFor(kWaitBound), 0u);
  EXPECT_EQ(StandardError(), "updater: product started: " + PackageUrl() + " 200\n");
  EXPECT_FALSE(fs::exists(work_ / ".kelvor-update.lock")) << "the lock file goes with the updater";
  EXPECT_EQ(ReadFile(work_ / "kelvor.exe"), ReadFile(kProductExe));
  EXPECT_EQ(ReadFile(work_ / "data" / "readme.txt"), std::string(200000, 'z'));
  EXPECT_TRUE(WaitUntil(kWaitBound, [this] { return fs::exists(work_ / kMarker); }));
}

// A product file held by another process from before the update until some time after the commit
// meets it: held for less than the commit's limit of pauses it is waited for and replaced; held on,
// the update fails once the pauses reach their limit, while it is still held, and every file stays
// as it was.
struct HoldCase {
  const char* name;
  bool released_within_the_limit;
};

std::ostream& operator<<(std::ostream& out, const HoldCase& c) { return out << c.name; }

// How long the file stays held once the commit has met it, in the row that releases it: well within
// the commit's limit of pauses.
constexpr auto kShortHold = 2s;
static_assert(kShortHold * 4 <= update::platform::kBusyWaitLimit);

class HeldProductFile : public EndToEndWin32, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HeldProductFile, IsWaitedForWithinTheLimitElseEveryFileStays) {
  const HoldCase& c = GetParam();
  WriteFile(work_ / "kelvor.exe", "old product");
  fs::create_directory(work_ / "data");
  const fs::path held_file = work_ / "data" / "readme.txt";
  WriteFile(held_file, "old data");
  const auto before = Listing(work_);
  Serve(ProductPackage());
  // The package's last file: the first one is already in place when the commit meets this one.
  FileHolder holder(held_file);
  ASSERT_TRUE(holder.Announced()) << "the holder opens the file";
  ASSERT_TRUE(RefusedToRename(held_file))
      << "the system refuses to rename a file another process holds without FILE_SHARE_DELETE";
  const auto updater = Start();
  ASSERT_TRUE(WaitUntil(kWaitBound, [this] { return Answered("GET", 200); }));
  const auto downloaded = std::chrono::steady_clock::now();
  if (c.released_within_the_limit) {
    ASSERT_TRUE(WaitUntil(kWaitBound, [this] {
      return ReadFile(work_ / "kelvor.exe") == ReadFile(kProductExe);
    })) << "the commit replaces the first file";
    EXPECT_FALSE(updater->WaitFor(kShortHold)) << "the commit waits while the file is held";
    EXPECT_EQ(ReadFile(held_file), "old data");
    holder.Release();
    EXPECT_EQ(updater->WaitFor(kWaitBound), 0u);
    EXPECT_EQ(ReadFile(work_ / "kelvor.exe"), ReadFile(kProductExe));
    EXPECT_EQ(ReadFile(held_file), std::string(200000, 'z'));
    EXPECT_TRUE(WaitUntil(kWaitBound, [this] { return fs::exists(work_ / kMarker); }));
    return;
  }
  HWND box = WaitForBox(updater->id());
  ASSERT_NE(box, nullptr) << "the failure is shown";
  EXPECT_TRUE(holder.holding()) << "while the file is still held";
  EXPECT_GE(std::chrono::steady_clock::now() - downloaded, update::platform::kBusyWaitLimit)
      << "given up only when the pauses reach their limit";
  // Released while the failure is shown: nothing tries the file again.
  holder.Release();
  ::Sleep(1000);
  ExpectStoppedByHeldReadme(box, before, *updater);
  EXPECT_FALSE(fs::exists(work_ / kMarker));
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldProductFile,
                         ::testing::Values(HoldCase{"released_within_the_limit", true},
                                           HoldCase{"held_on", false}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
