// The hand-over's POSIX file rules: starting the product, permission bits, dates, symbolic links,
// the system's texts for files that cannot be created, and a full disk.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <thread>

#include "tests/support/package_fixture.h"
#include "tests/support/zip_writer.h"
#include "update/install/installation.h"

namespace {

using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::WriteFile;
using testing_support::ZipWriter;

using Installation = testing_support::PackageFixture;

TEST_F(Installation, StartsTheUnpackedProduct) {
  const auto marker = work() / "started";
  ZipWriter w;
  w.Add("kelvor.exe", "#!/bin/sh\necho $0 > '" + marker.string() + "'\n", {.unix_mode = 0100755});
  ASSERT_EQ(Install(w.Finish()), "");
  for (int i = 0; i < 1000 && ReadFile(marker).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(ReadFile(marker), "");
  EXPECT_EQ(terminate_calls(), 1);
}

TEST_F(Installation, PermissionBitsComeFromUnixMadeEntriesOnly) {
  const mode_t old_mask = ::umask(022);
  ZipWriter w;
  w.Add("tool", "x", {.unix_mode = 0100755});
  w.Add("private", "x", {.unix_mode = 0100600});
  w.Add("setuid", "x", {.unix_mode = 0104755});  // set-id and sticky bits are never applied
  w.Add("dos", "x");
  w.Add("link", "x", {.unix_mode = 0120777});  // not a regular file: default bits
  const std::string outcome = Install(w.Finish());
  ::umask(old_mask);
  ASSERT_EQ(outcome, "");
  const std::pair<const char*, mode_t> expected[] = {
      {"tool", 0755}, {"private", 0600}, {"setuid", 0755}, {"dos", 0644}, {"link", 0644}};
  for (const auto& [name, mode] : expected) {
    SCOPED_TRACE(name);
    struct stat info {};
    ASSERT_EQ(::stat(name, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
}

TEST_F(Installation, ValidDatesSetTheModificationTimeInvalidOnesInstallAnyway) {
  const struct {
    const char* name;
    std::uint16_t date, time;
    bool sets_time;
  } cases[] = {
      {"valid", (44 << 9) | (2 << 5) | 29, (13 << 11) | (45 << 5) | 15, true},  // 2024-02-29 13:45:30
      {"zero-date", 0, 0, false},
      {"feb-30", (43 << 9) | (2 << 5) | 30, 0, false},
      {"sixty-seconds", (1 << 5) | 1, 30, false},
      {"hour-24", (1 << 5) | 1, 24 << 11, false},
  };
  ZipWriter w;
  for (const auto& c : cases) w.Add(c.name, c.name, {.dos_date = c.date, .dos_time = c.time});
  const std::time_t before = std::time(nullptr) - 5;
  ASSERT_EQ(Install(w.Finish()), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadFile(c.name), c.name);
    struct stat info {};
    ASSERT_EQ(::stat(c.name, &info), 0);
    if (c.sets_time) {
      std::tm local{};
      local.tm_year = 124, local.tm_mon = 1, local.tm_mday = 29;
      local.tm_hour = 13, local.tm_min = 45, local.tm_sec = 30, local.tm_isdst = -1;
      EXPECT_EQ(info.st_mtime, std::mktime(&local));
    } else {
      EXPECT_GE(info.st_mtime, before);
    }
  }
}

TEST_F(Installation, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
  WriteFile(work() / "outside.txt", "untouched");
  std::filesystem::create_symlink(work() / "outside.txt", work() / "product.dll");
  ZipWriter w;
  w.Add("product.dll", "new");
  ASSERT_EQ(Install(w.Finish()), "");
  EXPECT_FALSE(std::filesystem::is_symlink("product.dll"));
  EXPECT_EQ(ReadFile("product.dll"), "new");
  EXPECT_EQ(ReadFile("outside.txt"), "untouched");
}

TEST_F(Installation, FilesThatCannotBeCreatedNameTheirFullPath) {
  WriteFile("plain", "a file");
  std::filesystem::create_directory("folder");
  const struct {
    const char* entry;
    std::string message;
  } cases[] = {
      {"plain/b.txt", "Cannot create file \"" + Full("plain/b.txt") + "\". Not a directory"},
      {"folder", "Cannot create file \"" + Full("folder") + "\". Is a directory"},
      {"", "Cannot create file \"" + work().string() + "\". Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    auto before = Snapshot(work());
    before.erase(update::kPackageFileName);
    ZipWriter w;
    w.Add("first.txt", "x");
    w.Add(c.entry, "x");
    EXPECT_EQ(Install(w.Finish()), c.message);
    auto after = Snapshot(work());
    after.erase(update::kPackageFileName);
    EXPECT_EQ(after, before);
  }
  // An entry that becomes a directory for a later entry fails before anything is moved.
  ZipWriter w;
  w.Add("a", "file");
  w.Add("a/b", "file below");
  EXPECT_EQ(Install(w.Finish()), "Cannot create file \"" + Full("a") + "\". Is a directory");
  EXPECT_FALSE(std::filesystem::exists("a"));
}

TEST_F(Installation, ADirectoryInThePackagesPlaceStopsTheSave) {
  std::filesystem::create_directory(update::kPackageFileName);
  ZipWriter w;
  w.Add("x", "x");
  EXPECT_EQ(Install(w.Finish()),
            "Cannot create file \"" + Full(update::kPackageFileName) + "\". Is a directory");
  EXPECT_EQ(terminate_calls(), 0);
}

// A full disk, made with the file size limit so it holds for root too.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

TEST_F(Installation, AFullDiskIsAStreamWriteError) {
  WriteFile("keep.txt", "old content");
  ZipWriter big_package;
  big_package.Add("x", std::string(8192, 'x'));
  ZipWriter big_entry;
  big_entry.Add("keep.txt", "new content");
  big_entry.Add("big", std::string(100000, 'x'), {.deflate = true});
  const struct {
    const char* label;
    std::string package;
    bool archive_stays;  // a failed save removes its cut-off archive; a whole one stays
  } cases[] = {{"saving the package", big_package.Finish(), false},
               {"unpacking an entry", big_entry.Finish(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string outcome;
    {
      FileSizeLimit limit(4096);
      outcome = Install(c.package);
    }
    EXPECT_EQ(outcome, "Stream write error");
    EXPECT_EQ(ReadFile("keep.txt"), "old content");
    EXPECT_FALSE(std::filesystem::exists("big"));
    EXPECT_EQ(std::filesystem::exists("kelvor.zip"), c.archive_stays);
  }
  EXPECT_EQ(terminate_calls(), 0);
}

}  // namespace
