// The real updater program against a local package server: a copy of the binary with sys.ini
// beside it, run in a scratch directory of its own on an X server of the test's own, where the
// test sees its windows as a user would: the updater's window, and a message box by its title.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/package_server.h"
#include "tests/support/program_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_bound.h"
#include "tests/support/x_display.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::kWaitBound;
using testing_support::PackageServer;
using testing_support::ProgramProcess;
using testing_support::XDisplay;

constexpr char kProduct[] = "#!/bin/sh\necho started > product-started.txt\n";
// The window's caption, and a message box's: the program's file name as the application title.
constexpr char kWindowTitle[] = "Zarvo\xe8\x87\xaa\xe5\x8a\xa8\xe5\x8d\x87\xe7\xba\xa7";
constexpr char kBoxTitle[] = "updater";

std::string SamplePackage() {
  return testing_support::SampleProductPackage(kProduct, "data/readme.txt", 200000);
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitForFile(const fs::path& file, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(file) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
  return fs::exists(file);
}

class UpdaterProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin_);
    fs::create_directories(work_);
    fs::copy_file(UPDATER_BINARY, bin_ / "updater");
  }

  // Serves package with the server's options and starts the updater.
  void Start(const std::string& package, const std::vector<std::string>& server_options = {}) {
    std::ofstream(dir_.path() / "package.zip", std::ios::binary) << package;
    server_ = std::make_unique<PackageServer>(dir_.path() / "package.zip", dir_.path(), server_options);
    std::ofstream(bin_ / "sys.ini") << "[system]\nbaseDownLoadUrl=" << server_->BaseUrl() << "\n";
    updater_ = std::make_unique<ProgramProcess>(std::vector<std::string>{(bin_ / "updater").string()}, work_,
                                                display_.Environment());
  }

  // The server's record of its answers ("GET /kelvor.zip 404"), waiting up to limit for line.
  bool WaitForAnswer(const std::string& line, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      std::ifstream log(answers_);
      for (std::string logged; std::getline(log, logged);) {
        if (logged == line) return true;
      }
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }

  // What the display shows, for a failure's message.
  std::string Showing() const {
    std::string list;
    for (const auto& window : display_.ShowingWindows()) {
      list += "\"" + window.title + "\"" + (window.dialog ? " (dialog)" : "") + "; ";
    }
    return list.empty() ? "no window" : list;
  }

  // The message box, which must be a dialog over the updater's window.
  void ExpectMessageBox() {
    const auto box = display_.WaitForWindow(kBoxTitle, kWaitBound);
    ASSERT_TRUE(box) << "no message box showed; showing: " << Showing();
    EXPECT_TRUE(box->dialog);
    EXPECT_TRUE(display_.WaitForWindow(kWindowTitle, 0ms)) << "the updater's window is still there";
  }

  XDisplay display_;
  testing_support::TempDir dir_;
  fs::path answers_ = dir_.path() / "answers.log";
  fs::path bin_ = dir_.path() / "bin";
  fs::path work_ = dir_.path() / "work";
  std::unique_ptr<PackageServer> server_;
  std::unique_ptr<ProgramProcess> updater_;
};

TEST_F(UpdaterProgramTest, InstallsStartsTheProductAndEndsWithZero) {
  Start(SamplePackage(), {"--pace", "1", "--chunks", "5"});
  EXPECT_EQ(updater_->WaitFor(kWaitBound), 0);
  EXPECT_EQ(Read(work_ / "kelvor.exe"), kProduct);
  EXPECT_EQ(fs::file_size(work_ / "data" / "readme.txt"), 200000u);
  EXPECT_FALSE(fs::exists(work_ / "kelvor.zip"));
  EXPECT_TRUE(WaitForFile(work_ / "product-started.txt", kWaitBound));
  EXPECT_FALSE(fs::exists(bin_ / "kelvor.exe")) << "everything but the settings is in the current directory";
}

TEST_F(UpdaterProgramTest, A404WritesNothingAndTheWindowStays) {
  Start(SamplePackage(), {"--status", "404", "--log", answers_.string()});
  ASSERT_TRUE(WaitForAnswer("GET /kelvor.zip 404", kWaitBound)) << "the download was never answered";
  // The run is over once the answer is in: the window stays, with no box, until it is closed.
  const auto window = display_.WaitForWindow(kWindowTitle, kWaitBound);
  ASSERT_TRUE(window) << Showing();
  EXPECT_FALSE(updater_->WaitFor(1s));
  EXPECT_FALSE(display_.WaitForWindow(kBoxTitle, 0ms));
  // Nothing but the lock file, which stays (install_lock.h).
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(work_), fs::directory_iterator()),
            std::vector<fs::path>{work_ / ".kelvor-update.lock"});
  display_.RequestClose(*window);
  EXPECT_EQ(updater_->WaitFor(kWaitBound), 0);
}

TEST_F(UpdaterProgramTest, ABrokenPackageReplacesNothing) {
  std::ofstream(work_ / "kelvor.exe") << "old";
  std::string broken = SamplePackage();
  broken.resize(broken.size() / 2);
  Start(broken);
  ExpectMessageBox();
  EXPECT_FALSE(updater_->WaitFor(0ms)) << "its message box waits for the user";
  EXPECT_EQ(Read(work_ / "kelvor.exe"), "old");
  EXPECT_FALSE(fs::exists(work_ / "data"));
  EXPECT_FALSE(fs::exists(work_ / "product-started.txt"));
}

TEST_F(UpdaterProgramTest, ATerminationSignalWhileTheFailureBoxIsOpenClosesItAndEndsTheProgram) {
  std::string broken = SamplePackage();
  broken.resize(broken.size() / 2);
  Start(broken);
  ExpectMessageBox();
  updater_->Signal(SIGTERM);
  EXPECT_EQ(updater_->WaitFor(kWaitBound), 0);
}

TEST_F(UpdaterProgramTest, ACloseRequestDuringTheDownloadLetsTheUpdateFinish) {
  // The server holds the download after its first block until the close request is sent.
  const fs::path release = dir_.path() / "release";
  Start(SamplePackage(), {"--chunks", "8", "--hold", release.string()});
  const auto window = display_.WaitForWindow(kWindowTitle, kWaitBound);
  ASSERT_TRUE(window) << Showing();
  ASSERT_TRUE(WaitForFile(fs::path(release.string() + ".held"), kWaitBound)) << "the download never started";
  display_.RequestClose(*window);
  std::ofstream(release).close();
  EXPECT_EQ(updater_->WaitFor(kWaitBound), 0);
  EXPECT_EQ(Read(work_ / "kelvor.exe"), kProduct);
  EXPECT_TRUE(WaitForFile(work_ / "product-started.txt", kWaitBound));
}

// A termination request from the system is not the window's close request: the download, held
// by the server after its first block, is abandoned at once, nothing is written (but the folder's
// lock file), and the program ends with 0 (within a second, measured). The server holds the
// download until after the check, so an end at all shows the download abandoned.
class TerminationSignalTest : public UpdaterProgramTest, public testing::WithParamInterface<int> {};

TEST_P(TerminationSignalTest, DuringTheDownloadEndsTheProgramAtOnceWritingNothing) {
  const fs::path release = dir_.path() / "release";
  Start(SamplePackage(), {"--chunks", "8", "--hold", release.string()});
  ASSERT_TRUE(WaitForFile(fs::path(release.string() + ".held"), kWaitBound))
      << "the download never started; showing: " << Showing();
  updater_->Signal(GetParam());
  EXPECT_EQ(updater_->WaitFor(kWaitBound), 0);
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(work_), fs::directory_iterator()),
            std::vector<fs::path>{work_ / ".kelvor-update.lock"});
  std::ofstream(release).close();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& row) {
                           return std::string(row.param == SIGTERM  ? "SIGTERM"
                                              : row.param == SIGINT ? "SIGINT"
                                                                     : "SIGHUP");
                         });

}  // namespace
