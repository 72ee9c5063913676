// The real updater program against a local package server: a copy of the binary with sys.ini
// beside it, run offscreen in a scratch directory of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/support/package_server.h"
#include "tests/support/program_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::PackageServer;
using testing_support::ProgramProcess;

constexpr char kProduct[] = "#!/bin/sh\necho started > product-started.txt\n";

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
                                                std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"});
  }

  testing_support::TempDir dir_;
  fs::path bin_ = dir_.path() / "bin";
  fs::path work_ = dir_.path() / "work";
  std::unique_ptr<PackageServer> server_;
  std::unique_ptr<ProgramProcess> updater_;
};

TEST_F(UpdaterProgramTest, InstallsStartsTheProductAndEndsWithZero) {
  Start(SamplePackage(), {"--pace", "1", "--chunks", "5"});
  EXPECT_EQ(updater_->WaitFor(30s), 0);
  EXPECT_EQ(Read(work_ / "kelvor.exe"), kProduct);
  EXPECT_EQ(fs::file_size(work_ / "data" / "readme.txt"), 200000u);
  EXPECT_FALSE(fs::exists(work_ / "kelvor.zip"));
  EXPECT_TRUE(WaitForFile(work_ / "product-started.txt", 10s));
  EXPECT_FALSE(fs::exists(bin_ / "kelvor.exe")) << "everything but the settings is in the current directory";
}

TEST_F(UpdaterProgramTest, A404WritesNothingAndTheWindowStays) {
  Start(SamplePackage(), {"--status", "404"});
  EXPECT_FALSE(updater_->WaitFor(4s)) << "the window stays until it is closed";
  EXPECT_TRUE(fs::is_empty(work_));
  updater_->Signal(SIGTERM);  // the close request
  EXPECT_EQ(updater_->WaitFor(10s), 0);
}

TEST_F(UpdaterProgramTest, ABrokenPackageReplacesNothing) {
  std::ofstream(work_ / "kelvor.exe") << "old";
  std::string broken = SamplePackage();
  broken.resize(broken.size() / 2);
  Start(broken);
  EXPECT_FALSE(updater_->WaitFor(4s)) << "its message box waits for the user";
  EXPECT_EQ(Read(work_ / "kelvor.exe"), "old");
  EXPECT_FALSE(fs::exists(work_ / "data"));
  EXPECT_FALSE(fs::exists(work_ / "product-started.txt"));
}

TEST_F(UpdaterProgramTest, ATerminationSignalWhileTheFailureBoxIsOpenClosesItAndEndsTheProgram) {
  std::string broken = SamplePackage();
  broken.resize(broken.size() / 2);
  Start(broken);
  EXPECT_FALSE(updater_->WaitFor(4s)) << "its message box waits for the user";
  updater_->Signal(SIGTERM);
  EXPECT_EQ(updater_->WaitFor(10s), 0);
}

// A termination request from the system is not the window's close request: the trickling
// download (two minutes long) is abandoned at once, nothing is written, and the program ends with
// 0 (within a second, measured; the limit here leaves room for a loaded machine).
TEST_F(UpdaterProgramTest, ATerminationSignalDuringTheDownloadEndsTheProgramAtOnceWritingNothing) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    fs::remove_all(work_);
    fs::create_directories(work_);
    Start(SamplePackage(), {"--pace", "120", "--chunks", "240"});
    std::this_thread::sleep_for(2500ms);  // the run starts a second after the show
    ASSERT_FALSE(updater_->WaitFor(0ms));
    updater_->Signal(signal_number);
    EXPECT_EQ(updater_->WaitFor(5s), 0);
    EXPECT_TRUE(fs::is_empty(work_));
  }
}

}  // namespace
