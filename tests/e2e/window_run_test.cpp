// The window's run with the real engine against a local package server, in this process so the
// message box and the progress display can be read.
#include <fstream>

#include "display/progress_text.h"
#include "tests/support/package_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "tests/ui/window_fixture.h"

namespace ui_testing {
namespace {

namespace fs = std::filesystem;

// A test calls Run once, then judges the outcome from what outlives it: the boxes in catcher_, the
// count in quits_, the window's widgets and the files under work_.
class WindowRunTest : public ::testing::Test {
 protected:
  WindowRunTest() { App(); }

  void SetUp() override {
    catcher_ = std::make_unique<BoxCatcher>();
    window_ = std::make_unique<ui::TUpdaterMainFrm>();
    // The lambda holds this and no receiver object ends the connection, so TearDown must
    // disconnect it before the fixture is destroyed.
    connection_ = QObject::connect(&App(), &ui::TApplication::QuitRequestTaken, [this] { ++quits_; });
  }
  void TearDown() override {
    window_.reset();
    Pump(20);
    QObject::disconnect(connection_);
  }

  // Serves package and runs the window until a box shows or the quit request is taken.
  void Run(const std::string& package, const std::vector<std::string>& options,
           const std::string& base = "") {
    // The unnamed stream is destroyed at the semicolon, which flushes and closes the file before
    // the server is given its path.
    std::ofstream(dir_.path() / "package.zip", std::ios::binary) << package;
    testing_support::PackageServer server(dir_.path() / "package.zip", dir_.path(), options);
    update::UpdateSteps steps = update::RealUpdateSteps(*window_->NetHTTPClient1);
    const std::string url = base.empty() ? server.BaseUrl() : base;
    // An empty base selects the server's own address, so "-" is how a test asks for an empty one.
    // The lambda copies url because the window keeps the steps beyond this call.
    steps.read_base_url = [url] { return url == "-" ? std::string() : url; };
    window_->SetUpdateSteps(steps);
    testing_support::ScopedCurrentDir cwd(work_);
    window_->show();
    // server and cwd are locals, so waiting here keeps both in force during the run. If neither
    // ending comes in time, Run still returns and the test's expectations fail.
    Pump(20000, [&] { return !catcher_->boxes.empty() || quits_ > 0; });
  }

  testing_support::TempDir dir_;
  // Built from dir_, so it must stay declared after it.
  fs::path work_ = [this] {
    fs::create_directories(dir_.path() / "work");
    return dir_.path() / "work";
  }();
  std::unique_ptr<ui::TUpdaterMainFrm> window_;
  std::unique_ptr<BoxCatcher> catcher_;
  int quits_ = 0;
  QMetaObject::Connection connection_;
};

std::string Package() {
  return testing_support::SampleProductPackage("#!/bin/sh\nexit 0\n", "notes.txt", 300000);
}

TEST_F(WindowRunTest, WithoutAnyLengthTheUpdateStillCompletesShowingTheAmount) {
  const std::string package = Package();
  Run(package, {"--no-length", "--chunks", "4", "--pace", "0.4"});
  EXPECT_TRUE(catcher_->boxes.empty());
  EXPECT_EQ(quits_, 1);
  EXPECT_TRUE(fs::exists(work_ / "notes.txt"));
  EXPECT_EQ(window_->Label3->text().toStdString(), display::AmountText(std::ssize(package)));
  EXPECT_EQ(window_->ProgressBar1->maximum(), 0) << "a busy bar";
}

TEST_F(WindowRunTest, ABrokenPackageShowsItsMessageAndReplacesNothing) {
  std::ofstream(work_ / "notes.txt") << "old";
  std::string broken = Package();
  // A zip archive keeps its central directory at the end, so dropping the second half leaves no
  // list of entries to read.
  broken.resize(broken.size() / 2);
  Run(broken, {});
  ASSERT_EQ(catcher_->boxes.size(), 1u);
  EXPECT_EQ(catcher_->boxes[0].text, "Error reading zip file");
  EXPECT_EQ(catcher_->boxes[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(quits_, 0);
  std::ifstream notes(work_ / "notes.txt");
  std::string text;
  notes >> text;
  EXPECT_EQ(text, "old");
  EXPECT_FALSE(fs::exists(work_ / "kelvor.exe"));
}

TEST_F(WindowRunTest, AnEmptyBaseAddressIsAnInvalidUrl) {
  Run(Package(), {}, "-");
  ASSERT_EQ(catcher_->boxes.size(), 1u);
  EXPECT_EQ(catcher_->boxes[0].text, "Invalid URL");
  EXPECT_EQ(window_->Label3->text(), "100%");
}

}  // namespace
}  // namespace ui_testing
