// The real updater program against a local package server: a copy of the binary with sys.ini
// beside it, run in a scratch directory of its own on an X server of the test's own, where the
// test sees its windows as a user would: the updater's window, and a message box by its title;
// and what a script sees: the exit status and the line on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/closed_port.h"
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
constexpr char kLockFile[] = ".kelvor-update.lock";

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

  // Serves package with the server's options and starts the updater, against base_url when given
  // rather than the server.
  void Start(const std::string& package, const std::vector<std::string>& server_options = {},
             const std::string& base_url = {}) {
    std::ofstream(dir_.path() / "package.zip", std::ios::binary) << package;
    server_ = std::make_unique<PackageServer>(dir_.path() / "package.zip", dir_.path(), server_options);
    base_url_ = base_url.empty() ? server_->BaseUrl() : base_url;
    std::ofstream(bin_ / "sys.ini") << "[system]\nbaseDownLoadUrl=" << base_url_ << "\n";
    updater_ = std::make_unique<ProgramProcess>(std::vector<std::string>{(bin_ / "updater").string()}, work_,
                                                display_.Environment(), std::nullopt, errors_);
  }

  // What the program wrote on standard error so far.
  std::string StandardError() const { return Read(errors_); }

  // The program's own lines on standard error (the toolkit may add warnings of its own).
  std::vector<std::string> ProgramLines() const {
    std::vector<std::string> lines;
    std::istringstream all(StandardError());
    for (std::string line; std::getline(all, line);) {
      if (line.starts_with("updater: ")) lines.push_back(line);
    }
    return lines;
  }

  // The program's line on standard error that begins with start, waiting up to limit for it: the
  // program writes it as soon as the run has ended, before any box waits for the user.
  std::optional<std::string> WaitForLine(const std::string& start, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      std::istringstream lines(StandardError());
      for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(start)) return line;
      }
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
  }

  // Whether no window with this title shows, waiting up to limit for the last to go.
  bool WaitForGone(const std::string& title, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (display_.WaitForWindow(title, 0ms)) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  std::vector<fs::path> WorkListing() const {
    return std::vector<fs::path>(fs::directory_iterator(work_), fs::directory_iterator());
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
  fs::path errors_ = dir_.path() / "stderr.txt";
  std::string base_url_;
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
  // Nothing but the lock file while the program runs; it goes with the program.
  EXPECT_EQ(WorkListing(), std::vector<fs::path>{work_ / kLockFile});
  display_.RequestClose(*window);
  EXPECT_EQ(updater_->WaitFor(kWaitBound), 2);
  EXPECT_EQ(WorkListing(), std::vector<fs::path>{}) << "the folder as it was found";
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
  EXPECT_EQ(updater_->WaitFor(kWaitBound), 128 + SIGTERM);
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
// by the server after its first block, is abandoned at once, nothing is written, the lock file
// goes, and the program ends with 128 + the signal's number as a shell reports a signal (within a
// second, measured; the limit here leaves room for a loaded machine).
class TerminationSignalTest : public UpdaterProgramTest, public testing::WithParamInterface<int> {};

TEST_P(TerminationSignalTest, DuringTheDownloadEndsTheProgramAtOnceWritingNothing) {
  const fs::path release = dir_.path() / "release";
  Start(SamplePackage(), {"--chunks", "8", "--hold", release.string()});
  ASSERT_TRUE(WaitForFile(fs::path(release.string() + ".held"), kWaitBound))
      << "the download never started; showing: " << Showing();
  EXPECT_EQ(WorkListing(), std::vector<fs::path>{work_ / kLockFile}) << "locked while it runs";
  updater_->Signal(GetParam());
  EXPECT_EQ(updater_->WaitFor(kWaitBound), 128 + GetParam());
  EXPECT_EQ(WorkListing(), std::vector<fs::path>{});
  EXPECT_EQ(ProgramLines(),
            std::vector<std::string>{"updater: ended by signal " + std::to_string(GetParam())});
  std::ofstream(release).close();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& row) {
                           return std::string(row.param == SIGTERM  ? "SIGTERM"
                                              : row.param == SIGINT ? "SIGINT"
                                                                     : "SIGHUP");
                         });

// The lock of another updater in the folder, held as the program holds its own.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& file) : fd_(open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) != 0)
      throw std::runtime_error("cannot lock " + file.string());
  }
  ~HeldLock() { close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

// Every end of a run as a script sees it: the exit status, and the one line on standard error
// ("{url}" stands for the package address, "{port}" for the refused port, "{work}" for the
// folder). The window's ends are unchanged: a box waits for the user, the window stays after a
// status other than 200 until it is closed.
enum class Ending { kByItself, kCloseTheWindow, kCloseTheBoxThenTheWindow };

struct EndState {
  const char* name;
  enum class Setup { kPackage, kStatus404, kRefused, kAnotherUpdate } setup;
  Ending ending;
  int exit_status;
  const char* line;  // the whole line, or its start where a library's words follow
  bool whole_line;
};

std::ostream& operator<<(std::ostream& out, const EndState& row) { return out << row.name; }

class ExitStatusTest : public UpdaterProgramTest, public testing::WithParamInterface<EndState> {
 protected:
  std::string Expected(std::string text) const {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{url}", base_url_ + "kelvor.zip"},
                                     {"{port}", std::to_string(refused_port_)},
                                     {"{work}", work_.string()}}) {
      if (const auto at = text.find(key); at != std::string::npos) text.replace(at, key.size(), value);
    }
    return text;
  }

  int refused_port_ = testing_support::ClosedPort();
};

TEST_P(ExitStatusTest, EndsWithItsStatusAndOneLineOnStandardError) {
  const EndState& row = GetParam();
  std::unique_ptr<HeldLock> other;
  switch (row.setup) {
    case EndState::Setup::kPackage:
      Start(SamplePackage());
      break;
    case EndState::Setup::kStatus404:
      Start(SamplePackage(), {"--status", "404"});
      break;
    case EndState::Setup::kRefused:
      Start(SamplePackage(), {}, "http://127.0.0.1:" + std::to_string(refused_port_) + "/");
      break;
    case EndState::Setup::kAnotherUpdate:
      other = std::make_unique<HeldLock>(work_ / kLockFile);
      Start(SamplePackage());
      break;
  }
  const std::string expected = Expected(row.line);
  const auto line = WaitForLine("updater: ", kWaitBound);
  ASSERT_TRUE(line) << "no line on standard error; showing: " << Showing();
  if (row.whole_line) {
    EXPECT_EQ(*line, expected);
  } else {
    EXPECT_TRUE(line->starts_with(expected)) << *line;
  }
  if (row.ending == Ending::kCloseTheBoxThenTheWindow) {
    const auto box = display_.WaitForWindow(kBoxTitle, kWaitBound);
    ASSERT_TRUE(box) << Showing();
    EXPECT_FALSE(updater_->WaitFor(0ms)) << "the box waits for the user";
    display_.RequestClose(*box);
  }
  if (row.ending != Ending::kByItself) {
    // The box gone, the window stays until it is closed.
    ASSERT_TRUE(WaitForGone(kBoxTitle, kWaitBound)) << Showing();
    const auto window = display_.WaitForWindow(kWindowTitle, kWaitBound);
    ASSERT_TRUE(window) << Showing();
    EXPECT_FALSE(updater_->WaitFor(0ms));
    display_.RequestClose(*window);
  }
  EXPECT_EQ(updater_->WaitFor(kWaitBound), row.exit_status);
  EXPECT_EQ(ProgramLines(), std::vector<std::string>{*line}) << "one line per run";
  // The lock file goes with the updater that held it, and stays for the one that holds it still.
  EXPECT_EQ(fs::exists(work_ / kLockFile), other != nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    EndStates, ExitStatusTest,
    testing::Values(
        EndState{"ProductStarted", EndState::Setup::kPackage, Ending::kByItself, 0,
                 "updater: product started: {url} 200", true},
        EndState{"StatusNot200", EndState::Setup::kStatus404, Ending::kCloseTheWindow, 2,
                 "updater: nothing installed, status not 200: {url} 404", true},
        EndState{
            "FailureShown", EndState::Setup::kRefused, Ending::kCloseTheBoxThenTheWindow, 1,
            "updater: failure shown: \"Execution of request terminated with unknown error\"; cause: curl "
            "error 7: Failed to connect to 127.0.0.1 port {port}",
            false},
        EndState{"AnotherUpdateRunning", EndState::Setup::kAnotherUpdate, Ending::kCloseTheBoxThenTheWindow,
                 3,
                 "updater: another update is running: \"Another update is running in this folder\"; cause: "
                 "{work}/.kelvor-update.lock",
                 true}),
    [](const testing::TestParamInfo<EndState>& row) { return std::string(row.param.name); });

// Where the window shows: centred on the primary screen, whatever other screens stand beside it,
// never across the seam between two.
struct PlacementRow {
  const char* name;
  std::vector<std::string> screens;  // side by side, the first the primary
  int x, y;
};

std::ostream& operator<<(std::ostream& out, const PlacementRow& row) { return out << row.name; }

class PlacementTest : public testing::TestWithParam<PlacementRow> {};

TEST_P(PlacementTest, TheWindowIsCentredOnThePrimaryScreen) {
  const PlacementRow& row = GetParam();
  XDisplay display(row.screens);
  testing_support::TempDir dir;
  fs::create_directories(dir.path() / "bin");
  fs::copy_file(UPDATER_BINARY, dir.path() / "bin" / "updater");
  // Nothing listens there: the run fails, which does not move the window.
  std::ofstream(dir.path() / "bin" / "sys.ini")
      << "[system]\nbaseDownLoadUrl=http://127.0.0.1:" << testing_support::ClosedPort() << "/\n";
  ProgramProcess updater({(dir.path() / "bin" / "updater").string()}, dir.path(), display.Environment(),
                         std::nullopt, dir.path() / "stderr.txt");
  const auto window = display.WaitForWindow(kWindowTitle, kWaitBound);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->x, row.x);
  EXPECT_EQ(window->y, row.y);
  updater.Signal(SIGTERM);
  EXPECT_EQ(updater.WaitFor(kWaitBound), 128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Screens, PlacementTest,
                         testing::Values(
                             // As before on one screen: (1024 / 2 - 249, 768 / 2 - 150).
                             PlacementRow{"OneScreen", {"1024x768x24"}, 263, 234},
                             // Not (2048 / 2 - 249, ...) across the seam at x 1024.
                             PlacementRow{"TwoSideBySide", {"1024x768x24", "1024x768x24"}, 263, 234},
                             PlacementRow{"ASmallerPrimary", {"800x600x24", "1024x768x24"}, 151, 150}),
                         [](const testing::TestParamInfo<PlacementRow>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
