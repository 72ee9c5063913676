// The POSIX platform layer: error texts, file replacement and the product's start.
#include "update/platform/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

TEST(SystemErrorText, IsTheSystemTextWithoutTrailingFullStop) {
  EXPECT_EQ(update::platform::SystemErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(update::platform::SystemErrorText(ENOTDIR), "Not a directory");
}

TEST(ExecutablePath, IsTheRunningProgram) {
  EXPECT_EQ(update::platform::TryExecutablePath(), std::filesystem::read_symlink("/proc/self/exe"));
  EXPECT_TRUE(update::platform::TryExecutablePath()->is_absolute());
}

TEST(Rename, ReplacesASymbolicLinkWithoutWritingThroughIt) {
  TempDir dir;
  WriteFile(dir.path() / "elsewhere", "keep");
  std::filesystem::create_symlink(dir.path() / "elsewhere", dir.path() / "target");
  WriteFile(dir.path() / "new", "new");
  update::platform::Rename(dir.path() / "new", dir.path() / "target", dir.path() / "target");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "target"));
  EXPECT_EQ(ReadFile(dir.path() / "target"), "new");
  EXPECT_EQ(ReadFile(dir.path() / "elsewhere"), "keep");
}

// Each copy of the product is a script that says which copy ran, into a FIFO the test reads: the
// test learns of the start the moment it happens. The start itself runs in a child process with
// its own PATH (a missing folder, then the test's "on-path" folder, then the usual), so this
// process's environment stays as it was; the child's exit code tells what the start returned.
class StartProduct : public testing::Test {
 protected:
  void SetUp() override {
    name_ = "start-probe-" + std::to_string(::getpid());
    beside_ = update::platform::TryExecutablePath()->parent_path() / name_;
    std::filesystem::create_directory(dir_.path() / "current");
    std::filesystem::create_directory(dir_.path() / "on-path");
    ASSERT_EQ(::mkfifo(marker().c_str(), 0600), 0);
  }
  void TearDown() override { std::filesystem::remove(beside_); }
  void Install(const std::filesystem::path& file, const std::string& label) {
    WriteFile(file, "#!/bin/sh\necho " + label + " > '" + marker().string() + "'\n");
    std::filesystem::permissions(file, std::filesystem::perms(0755));
  }
  std::filesystem::path marker() const { return dir_.path() / "marker"; }

  enum class Start { kStarted, kNotStarted, kNotDetached };
  Start TryStartInChild() const {
    const std::string path = "/nonexistent:" + (dir_.path() / "on-path").string() + ":" + std::getenv("PATH");
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("PATH", path.c_str(), 1);
      const bool started = update::platform::TryStartProduct(name_);
      // Detached: the intermediate process was reaped and the product is not the child's child.
      const bool detached = ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
      ::_exit(!detached ? 2 : started ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) return Start::kNotDetached;
    return WEXITSTATUS(status) == 0 ? Start::kStarted : Start::kNotStarted;
  }
  // The line a started copy wrote; empty if none came within a minute (the start is not that slow
  // even on a loaded machine: the limit only keeps a broken start from hanging the test).
  // Opened afresh each time without waiting for a writer: poll() then waits for the line.
  std::string ReadMarker() const {
    const int fd = ::open(marker().c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return "";
    pollfd ready{fd, POLLIN, 0};
    std::string line;
    char buffer[64];
    while (line.find('\n') == std::string::npos && ::poll(&ready, 1, 60000) == 1) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return line;
  }

  TempDir dir_;
  std::string name_;
  std::filesystem::path beside_;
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
  ScopedCurrentDir in(dir_.path() / "current");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    std::filesystem::remove(beside_);
    std::filesystem::remove(dir_.path() / "current" / name_);
    std::filesystem::remove(dir_.path() / "on-path" / name_);
    if (c.beside) Install(beside_, "beside");
    if (c.current) Install(dir_.path() / "current" / name_, "current");
    if (c.on_path) Install(dir_.path() / "on-path" / name_, "on-path");
    EXPECT_EQ(TryStartInChild(), Start::kStarted);
    EXPECT_EQ(ReadMarker(), std::string(c.expected) + "\n");
  }
}

TEST_F(StartProduct, MissingOrUnstartableProductIsSilent) {
  ScopedCurrentDir in(dir_.path() / "current");
  EXPECT_EQ(TryStartInChild(), Start::kNotStarted);
  // Executable bits but no format the system can start.
  WriteFile(dir_.path() / "current" / name_, "not a program");
  std::filesystem::permissions(dir_.path() / "current" / name_, std::filesystem::perms(0755));
  EXPECT_EQ(TryStartInChild(), Start::kNotStarted);
}

}  // namespace
