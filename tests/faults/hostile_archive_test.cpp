// Packages at the edge of the format, through the real update run: the most entries the end
// record can count, and an entry that claims 4 GiB but whose data ends after a few bytes.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fault_run.h"
#include "tests/support/package_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"
#include "tests/support/zip_writer.h"

namespace {

using testing_support::FaultRunOptions;
using testing_support::ZipWriter;

constexpr int kMostEntries = 65535;  // the end record's 16-bit count
constexpr std::uint32_t kLargestSize = 0xFFFFFFFF;

std::string EntryName(int i) { return "many/" + std::to_string(i / 1000) + "/" + std::to_string(i); }

class HostileArchives : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<testing_support::TestHttpServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  testing_support::FaultRunResult Run(const std::string& package, std::size_t address_space_headroom = 0) {
    const auto file = files_.path() / "package.zip";
    testing_support::WriteFile(file, package);
    FaultRunOptions options;
    options.base_url = server_->Url("http", "/file?path=" + file.string() + "&name=");
    options.ca_file = server_->CaFile();
    options.address_space_headroom = address_space_headroom;
    testing_support::TempDir work;
    auto result = testing_support::RunUpdateInChild(work.path(), options);
    EXPECT_EQ(result.failure, "");
    return result;
  }

  static std::unique_ptr<testing_support::TestHttpServer> server_;
  testing_support::TempDir files_;
};

std::unique_ptr<testing_support::TestHttpServer> HostileArchives::server_;

// With 65,535 entries the archive installs whole; when its last entry is bad, none of the
// 65,534 before it (nor any of their temporary files) is left behind.
TEST_F(HostileArchives, MostEntriesTheEndRecordCanCountInstallAllOrNothing) {
  for (const bool last_is_bad : {false, true}) {
    SCOPED_TRACE(last_is_bad ? "last entry bad" : "all good");
    ZipWriter w;
    w.Add("keep.txt", "new product");
    for (int i = 1; i < kMostEntries - 1; ++i) w.Add(EntryName(i), std::to_string(i));
    if (last_is_bad) {
      w.Add("last", "short", {.deflate = true, .uncompressed_size = 100});
    } else {
      w.Add("last", "last entry");
    }
    const auto result = Run(w.Finish());
    if (last_is_bad) {
      EXPECT_EQ(result.view, std::vector<std::string>{"message Stream read error"});
      EXPECT_EQ(result.changed, std::set<std::string>{"kelvor.zip"});
      continue;
    }
    EXPECT_EQ(result.view, std::vector<std::string>{"terminate"});
    // keep.txt, "last", the many/ tree with its 66 subdirectories, and the 65,533 files in it.
    EXPECT_EQ(result.changed.size(), 1u + 1u + 1u + 66u + (kMostEntries - 2));
    EXPECT_TRUE(result.changed.contains(EntryName(kMostEntries - 2)));
    EXPECT_FALSE(result.changed.contains("kelvor.zip"));
  }
}

// The inflater or the copy must stop at the end of the data without ever holding the claimed
// size: the run gets far less address space than 4 GiB.
TEST_F(HostileArchives, AnEntryClaiming4GiBWhoseDataEndsEarlyIsAStreamReadError) {
  const struct {
    const char* label;
    std::uint16_t method;
    std::string raw;
  } cases[] = {
      {"deflated", 8, testing_support::RawDeflate("only a few bytes")},
      {"stored", 0, "only a few bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ZipWriter w;
    w.Add("keep.txt", "new product");
    w.AddRaw("huge.bin", c.raw, c.method, 0, kLargestSize);
    const auto result = Run(w.Finish(), 512u << 20);
    EXPECT_EQ(result.view, std::vector<std::string>{"message Stream read error"});
    EXPECT_EQ(result.changed, std::set<std::string>{"kelvor.zip"});  // no temporary file left
  }
}

}  // namespace
