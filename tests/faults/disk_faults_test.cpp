// A disk that cannot take the update, met by the real update run: a full disk while saving and
// while unpacking, a read-only current directory and a target that cannot be replaced. Each ends
// with its message and leaves the installed product as it was; only kelvor.zip (complete or
// partly written) may stay, for the next run to remove. A full disk is made two ways: the file
// size limit, which holds everywhere, and a small tmpfs, where this machine lets a test mount one.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fault_run.h"
#include "tests/support/package_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"
#include "tests/support/zip_writer.h"
#include "update/failure_texts.h"
#include "update/install/install_lock.h"

namespace {

using testing_support::FaultRunOptions;
using testing_support::ZipWriter;

constexpr std::size_t kKiB = 1024;

std::string Incompressible(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// Replaces both product files first, so a partial installation would show.
ZipWriter ProductUpdate() {
  ZipWriter w;
  w.Add("keep.txt", "new product", {.deflate = true});
  w.Add("lib/a.so", "new library");
  return w;
}

// 600 kB on the wire: too big to save under the limits below.
std::string BigPackage() {
  ZipWriter w = ProductUpdate();
  w.Add("media.bin", Incompressible(600 * kKiB));
  return w.Finish();
}

// A few kB on the wire that unpack to 4 MB.
std::string PackageThatUnpacksBig() {
  ZipWriter w = ProductUpdate();
  w.Add("zeros.bin", std::string(4096 * kKiB, '\0'), {.deflate = true});
  return w.Finish();
}

class DiskFaults : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<testing_support::TestHttpServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  // Options for a run that downloads package from the test server.
  FaultRunOptions Serving(const std::string& package) {
    const auto file = files_.path() / ("package" + std::to_string(++served_) + ".zip");
    testing_support::WriteFile(file, package);
    FaultRunOptions options;
    options.base_url = server_->Url("http", "/file?path=" + file.string() + "&name=");
    options.ca_file = server_->CaFile();
    return options;
  }

  testing_support::FaultRunResult Run(const FaultRunOptions& options) {
    auto result = testing_support::RunUpdateInChild(work_.path(), options);
    EXPECT_EQ(result.failure, "");
    return result;
  }

  std::string Full(const std::string& relative) const { return (work_.path() / relative).string(); }

  static std::unique_ptr<testing_support::TestHttpServer> server_;
  testing_support::TempDir files_;
  testing_support::TempDir work_;
  int served_ = 0;
};

std::unique_ptr<testing_support::TestHttpServer> DiskFaults::server_;

struct FullDisk {
  const char* label;
  bool saving;  // the disk fills up while saving the package, else while unpacking it
  rlim_t file_size_limit;
  std::size_t tmpfs_size;
};

std::ostream& operator<<(std::ostream& out, const FullDisk& c) { return out << c.label; }

const FullDisk kFullDisks[] = {
    {"saving, file size limit", true, 64 * kKiB, 0},
    {"unpacking, file size limit", false, 256 * kKiB, 0},
    {"saving, full tmpfs", true, RLIM_INFINITY, 256 * kKiB},
    {"unpacking, full tmpfs", false, RLIM_INFINITY, 1024 * kKiB},
};

class FullDiskFaults : public DiskFaults, public testing::WithParamInterface<FullDisk> {};

TEST_P(FullDiskFaults, AreAStreamWriteError) {
  const FullDisk& c = GetParam();
  const std::string package = c.saving ? BigPackage() : PackageThatUnpacksBig();
  FaultRunOptions options = Serving(package);
  options.file_size_limit = c.file_size_limit;
  options.tmpfs_size = c.tmpfs_size;
  const auto result = Run(options);
  if (!result.skipped.empty()) GTEST_SKIP() << result.skipped;
  EXPECT_EQ(result.view, std::vector<std::string>{"message Stream write error"});
  // A failed save removes its cut-off archive; after a failed unpacking the whole one stays.
  if (c.saving) {
    EXPECT_EQ(result.changed, std::set<std::string>{});
  } else {
    EXPECT_EQ(result.changed, std::set<std::string>{"kelvor.zip"});
    EXPECT_EQ(result.package_size, package.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, FullDiskFaults, testing::ValuesIn(kFullDisks));

// The lock file cannot be made there: the run goes as far as the download, where nothing changes,
// and stops before it saves the package, naming the lock file.
TEST_F(DiskFaults, AReadOnlyCurrentDirectoryStopsTheSave) {
  FaultRunOptions options = Serving(ProductUpdate().Finish());
  options.tmpfs_size = 256 * kKiB;
  options.read_only = true;
  const auto result = Run(options);
  if (!result.skipped.empty()) GTEST_SKIP() << result.skipped;
  EXPECT_EQ(result.view, std::vector<std::string>{"message Cannot lock file \"" +
                                                  Full(".kelvor-update.lock") + "\". Read-only file system"});
  EXPECT_EQ(result.changed, std::set<std::string>{});
}

// With nothing new there, the same folder stays silent: nothing would have changed.
TEST_F(DiskFaults, AReadOnlyCurrentDirectoryWithNothingNewIsSilent) {
  FaultRunOptions options = Serving(ProductUpdate().Finish());
  options.base_url = server_->Url("http", "/r?status=404&name=");
  options.tmpfs_size = 256 * kKiB;
  options.read_only = true;
  const auto result = Run(options);
  if (!result.skipped.empty()) GTEST_SKIP() << result.skipped;
  EXPECT_EQ(result.failure, "");
  EXPECT_EQ(result.view, std::vector<std::string>{});
  EXPECT_EQ(result.changed, std::set<std::string>{});
}

TEST_F(DiskFaults, ATargetThatCannotBeReplacedStopsTheWholeInstallation) {
  ZipWriter w = ProductUpdate();
  w.Add("plugins", "a file where a directory with content stands");
  FaultRunOptions options = Serving(w.Finish());
  options.prepare = [] {
    std::filesystem::create_directory("plugins");
    testing_support::WriteFile("plugins/old.dll", "in use");
  };
  const auto result = Run(options);
  EXPECT_EQ(result.view, std::vector<std::string>{"message Cannot create file \"" + Full("plugins") +
                                                  "\". Is a directory"});
  EXPECT_EQ(result.changed, std::set<std::string>{"kelvor.zip"});
}

// The folder is held by another updater: this process, while the real run goes on in a child. The
// child shows the message and installs nothing from the good package it could have had.
TEST_F(DiskFaults, AnotherUpdaterInTheFolderStopsTheRunBeforeItTouchesAnything) {
  FaultRunOptions options = Serving(ProductUpdate().Finish());
  const update::InstallLock held(work_.path());
  const auto result = Run(options);
  EXPECT_EQ(result.view, std::vector<std::string>{"message " + std::string(update::kAnotherUpdateRunning)});
  EXPECT_EQ(result.changed, std::set<std::string>{});
}

}  // namespace
