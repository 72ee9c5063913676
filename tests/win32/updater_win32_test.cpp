// updater.exe end to end under wine, against the loopback test server: a package installed and the
// product started through WinExec with exit code 0 and no input; a 404 that writes nothing; a
// broken package whose failure is shown and which replaces nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"
#include "tests/support/zip_writer.h"
#include "tests/win32/message_box_reader.h"
#include "update/utf16_text.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ClassOf;
using testing_support::ReadBox;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WaitUntil(int ms, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

HWND WindowOf(DWORD process, const char* class_name) {
  struct Search {
    DWORD process;
    const char* class_name;
    HWND found = nullptr;
  } search{process, class_name};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner != s->process || !::IsWindowVisible(window) || ClassOf(window) != s->class_name)
          return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A package the Linux test server can read: it lies under wine's drive Z:, the Unix root.
class ServedFile {
 public:
  explicit ServedFile(const std::string& bytes)
      : unix_dir_("/tmp/updater-e2e-" + std::to_string(::GetCurrentProcessId()) + "-" +
                  std::to_string(::GetTickCount64())) {
    fs::create_directories("Z:" + unix_dir_);
    std::ofstream("Z:" + unix_dir_ + "/package.zip", std::ios::binary) << bytes;
  }
  ~ServedFile() {
    std::error_code ignored;
    fs::remove_all("Z:" + unix_dir_, ignored);
  }
  std::string UnixPath() const { return unix_dir_ + "/package.zip"; }

 private:
  std::string unix_dir_;
};

class UpdaterProgramTest : public ::testing::Test {
 protected:
  // Starts a copy of updater.exe in a fresh directory (also its current one) with base_url in
  // its sys.ini.
  void Start(const std::string& base_url) {
    exe_ = dir_.path() / "updater.exe";
    ASSERT_TRUE(::CopyFileW(update::ToUtf16(UPDATER_EXE).c_str(), exe_.c_str(), TRUE));
    std::ofstream(dir_.path() / "sys.ini") << "[system]\r\nbaseDownLoadUrl=" << base_url << "\r\n";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring command = L"\"" + exe_.wstring() + L"\"";
    ASSERT_TRUE(::CreateProcessW(exe_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 dir_.path().c_str(), &startup, &process_));
  }

  void TearDown() override {
    if (process_.hProcess == nullptr) return;
    ::TerminateProcess(process_.hProcess, 1);  // only if a failed test left it running
    ::WaitForSingleObject(process_.hProcess, 5000);
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
  }

  // Waits for the program to end by itself; its exit code, or -1 if it did not.
  int ExitCode(int ms) {
    if (::WaitForSingleObject(process_.hProcess, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
  }

  std::string PackageUrl(const ServedFile& file) const {
    // The updater appends "kelvor.zip" to the base address: here it lands in an unused parameter.
    return server_.Url("http", "/file?path=" + file.UnixPath() + "&name=");
  }

  testing_support::TempDir dir_;
  testing_support::TestHttpServer server_;
  fs::path exe_;
  PROCESS_INFORMATION process_{};
};

std::string SamplePackage() {
  testing_support::ZipWriter zip;
  zip.Add("kelvor.exe", Read(fs::path("Z:" PRODUCT_EXE)), {.deflate = true});
  zip.Add("data/readme.txt", "new version", {.deflate = true});
  return zip.Finish();
}

TEST_F(UpdaterProgramTest, InstallsStartsTheProductAndEndsWithZero) {
  const ServedFile package(SamplePackage());
  Start(PackageUrl(package));
  EXPECT_EQ(ExitCode(30000), 0) << "ends by itself after the hand-over";
  EXPECT_EQ(Read(dir_.path() / "data" / "readme.txt"), "new version");
  EXPECT_FALSE(fs::exists(dir_.path() / "kelvor.zip")) << "the archive is removed";
  EXPECT_TRUE(WaitUntil(10000, [this] { return fs::exists(dir_.path() / "product_ran.txt"); }))
      << "the product was started";
}

TEST_F(UpdaterProgramTest, AStatusOtherThan200WritesNothingAndTheWindowStays) {
  Start(server_.Url("http", "/r?status=404&body=missing&name="));
  HWND window = nullptr;
  ASSERT_TRUE(WaitUntil(10000, [&] { return (window = WindowOf(process_.dwProcessId, "TUpdaterMainFrm")); }));
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_EQ(WindowOf(process_.dwProcessId, "#32770"), nullptr) << "no message";
  EXPECT_FALSE(fs::exists(dir_.path() / "kelvor.zip"));
  EXPECT_EQ(ExitCode(0), -1) << "still running";
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(ExitCode(10000), 0);
}

TEST_F(UpdaterProgramTest, ABrokenPackageShowsItsFailureAndUnpacksNothing) {
  const ServedFile package("PK\x03\x04 not really an archive");
  Start(PackageUrl(package));
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil(20000, [&] { return (box = WindowOf(process_.dwProcessId, "#32770")); }));
  EXPECT_FALSE(ReadBox(box, "Updater").text.empty());
  EXPECT_FALSE(fs::exists(dir_.path() / "kelvor.exe"));
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  HWND window = WindowOf(process_.dwProcessId, "TUpdaterMainFrm");
  ASSERT_NE(window, nullptr) << "the window stays after the failure";
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(ExitCode(10000), 0);
}

}  // namespace
