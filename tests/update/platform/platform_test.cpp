// The POSIX platform layer: error texts, file replacement and the product's start.
#include "update/platform/platform.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

// A file that does not exist reads as an empty string; WaitForMarker relies on that while the
// product has not yet started.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the text is on file before the
// next step. A script still open for writing could not be started.
void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// The expected wording is the C library's untranslated one; under another message locale these
// comparisons would fail.
TEST(SystemErrorText, IsTheSystemTextWithoutTrailingFullStop) {
  EXPECT_EQ(update::platform::SystemErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(update::platform::SystemErrorText(ENOTDIR), "Not a directory");
}

TEST(ExecutablePath, IsTheRunningProgram) {
  // Linux keeps the running program's path behind this link. An empty result would compare
  // unequal, so this line also shows that a path was found.
  EXPECT_EQ(update::platform::TryExecutablePath(), std::filesystem::read_symlink("/proc/self/exe"));
  EXPECT_TRUE(update::platform::TryExecutablePath()->is_absolute());
}

TEST(Rename, ReplacesASymbolicLinkWithoutWritingThroughIt) {
  TempDir dir;
  WriteFile(dir.path() / "elsewhere", "keep");
  std::filesystem::create_symlink(dir.path() / "elsewhere", dir.path() / "target");
  WriteFile(dir.path() / "new", "new");
  update::platform::Rename(dir.path() / "new", dir.path() / "target", dir.path() / "target");
  // Looks at the entry itself without following it, so it tells a replaced link from one whose
  // target was changed.
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "target"));
  EXPECT_EQ(ReadFile(dir.path() / "target"), "new");
  // Had the new text gone through the link, it would have landed in this file.
  EXPECT_EQ(ReadFile(dir.path() / "elsewhere"), "keep");
}

// Each copy of the product is a script that records which copy ran.
class StartProduct : public testing::Test {
 protected:
  // The copy beside the test program lies outside the temporary folder, so its name carries the
  // process id to keep runs at the same time apart.
  void SetUp() override {
    name_ = "start-probe-" + std::to_string(::getpid());
    beside_ = update::platform::TryExecutablePath()->parent_path() / name_;
    std::filesystem::create_directory(dir_.path() / "current");
    std::filesystem::create_directory(dir_.path() / "on-path");
    // Kept as a copy, because the pointer from getenv may not survive the setenv below. The
    // missing folder put first in the new value checks that the search goes on past it.
    old_path_ = std::getenv("PATH");
    ::setenv("PATH", ("/nonexistent:" + (dir_.path() / "on-path").string() + ":" + old_path_).c_str(), 1);
  }
  // PATH belongs to the whole process and beside_ is not in the temporary folder, so neither would
  // be put right by the members' destructors.
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    std::filesystem::remove(beside_);
  }
  // The quotes let the shell take a marker path with spaces. The permissions are needed because a
  // newly written file is not executable.
  void Install(const std::filesystem::path& file, const std::string& label) {
    WriteFile(file, "#!/bin/sh\necho " + label + " > '" + marker().string() + "'\n");
    std::filesystem::permissions(file, std::filesystem::perms(0755));
  }
  std::filesystem::path marker() const { return dir_.path() / "marker"; }
  // The start does not wait for the script to finish, so the marker is polled for up to 1000 x 10
  // ms, about ten seconds. It waits for content, not existence: the shell creates the file before
  // echo fills it. After the limit the result is empty and the comparison fails.
  std::string WaitForMarker() const {
    for (int i = 0; i < 1000 && ReadFile(marker()).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadFile(marker());
  }

  TempDir dir_;
  std::string name_;
  std::filesystem::path beside_;
  std::string old_path_;
};

TEST_F(StartProduct, LooksBesideTheUpdaterThenCurrentDirectoryThenPath) {
  const struct {
    bool beside, current, on_path;
    const char* expected;
  } cases[] = {
      {true, true, true, "beside"},
      {false, true, true, "current"},
      {false, false, true, "on-path"},
  };
  // Makes "current" the working directory for the whole test, so the copy installed there is found
  // by the second place searched.
  ScopedCurrentDir in(dir_.path() / "current");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Without this the line from the row before would be read at once as this row's answer. The
    // copies are removed too, since a leftover in an earlier place would win.
    std::filesystem::remove(marker());
    std::filesystem::remove(beside_);
    std::filesystem::remove(dir_.path() / "current" / name_);
    std::filesystem::remove(dir_.path() / "on-path" / name_);
    if (c.beside) Install(beside_, "beside");
    if (c.current) Install(dir_.path() / "current" / name_, "current");
    if (c.on_path) Install(dir_.path() / "on-path" / name_, "on-path");
    EXPECT_TRUE(update::platform::TryStartProduct(name_));
    EXPECT_EQ(WaitForMarker(), std::string(c.expected) + "\n");
  }
  // Detached: the intermediate process was reaped and the product is not our child.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  // ECHILD means that there are no children at all. A product still running as our child would
  // have made waitpid return 0, and an unreaped process its id.
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(StartProduct, MissingOrUnstartableProductIsSilent) {
  ScopedCurrentDir in(dir_.path() / "current");
  // No copy is installed anywhere at this point: the answer is false, and an exception would fail
  // the test.
  EXPECT_FALSE(update::platform::TryStartProduct(name_));
  // Executable bits but no format the system can start.
  WriteFile(dir_.path() / "current" / name_, "not a program");
  std::filesystem::permissions(dir_.path() / "current" / name_, std::filesystem::perms(0755));
  // execvp would pass such a file to /bin/sh, and that would look like a successful start; false
  // shows that no shell steps in.
  EXPECT_FALSE(update::platform::TryStartProduct(name_));
}

}  // namespace
