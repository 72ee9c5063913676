// A build with publisher keys keeps the release number of the package it installed: a package older
// than the installed product fails before anything is written, with its own text, and the commit
// records the number of each package it installs. The packages are fixtures kelvor-sign wrote
// (tests/data/signing): one archive signed the first way (no number) and with the numbers 4, 5, 6.
#include "update/run/package_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fake_response.h"
#include "tests/support/file_bytes.h"
#include "tests/support/package_fixture.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_dir.h"
#include "update/failure_texts.h"
#include "update/install/installation.h"
#include "update/install/release_record.h"
#include "update/platform/file_io.h"
#include "update/run/update_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

std::string Fixture(const std::string& name) {
  const auto bytes = testing_support::ReadFileBytes(std::string(TESTS_SOURCE_DIR) + "/data/signing/" + name);
  return {bytes.begin(), bytes.end()};
}

std::string KeyText(const std::string& name) {
  const std::string text = Fixture(name);
  return text.substr(0, text.size() - 1);  // one line
}

// The run with the real check and hand-over, keys as a build carries them; the download hands back
// package with status 200. What the run showed.
std::vector<std::string> RunUpdate(const std::string& package, const std::string& keys,
                                   const std::optional<std::uint64_t>& floor = std::nullopt) {
  update::UpdateSteps steps;
  steps.os_version = [] { return update::platform::OsVersion{}; };
  steps.read_base_url = [] { return std::string("http://127.0.0.1:1/"); };
  steps.head = [](const std::string&) { return std::make_shared<testing_support::FakeResponse>(404, 0); };
  steps.get = [&package](const std::string&, update::TMemoryStream& stream) {
    stream.Write(package.data(), package.size());
    return std::make_shared<testing_support::FakeResponse>(200, package.size());
  };
  steps.check_package = [&keys, &floor](const update::TMemoryStream& p) {
    return update::CheckPackage(p, keys, floor);
  };
  steps.install = update::InstallPackage;
  testing_support::RecordingView view;
  update::AutoUpdate(view, steps);
  return view.calls;
}

constexpr char kInstalled[] = "installed product";

// The record in the current directory: its number, none when there is no record.
std::optional<std::uint64_t> Recorded() {
  if (!fs::exists(update::kReleaseRecordName)) return std::nullopt;
  return update::ReadReleaseRecord(".");
}

struct RecordCase {
  std::optional<std::uint64_t> record;  // before the run; none: no record
  const char* package;
  bool installs;
  std::optional<std::uint64_t> after;                 // the record after the run
  std::optional<std::uint64_t> floor = std::nullopt;  // UPDATER_RELEASE_FLOOR; none: not set
};

std::ostream& operator<<(std::ostream& out, const RecordCase& c) {
  out << "record " << (c.record ? std::to_string(*c.record) : "absent") << ", package " << c.package;
  return c.floor ? out << ", floor " << *c.floor : out;
}

class ReleaseRecordTable : public testing::TestWithParam<RecordCase> {};

TEST_P(ReleaseRecordTable, InstallsAndRecordsTheNumberOrFailsWithoutWritingAnything) {
  const RecordCase& c = GetParam();
  const testing_support::TempDir dir;
  const testing_support::ScopedCurrentDir in(dir.path());
  WriteFile("kelvor.exe", kInstalled);
  if (c.record) WriteFile(update::kReleaseRecordName, update::ReleaseRecordText(*c.record));
  const auto before = testing_support::Snapshot(dir.path());

  const std::vector<std::string> shown = RunUpdate(Fixture(c.package), KeyText("publisher.pub"), c.floor);

  if (c.installs) {
    EXPECT_EQ(shown, std::vector<std::string>{"terminate"});
    EXPECT_NE(ReadFile("kelvor.exe"), kInstalled);
  } else {
    EXPECT_EQ(shown, std::vector<std::string>{"message " + std::string(update::kOlderPackageMessage)});
    EXPECT_EQ(testing_support::Snapshot(dir.path()), before);
  }
  EXPECT_EQ(Recorded(), c.after);
}

constexpr std::optional<std::uint64_t> kNone;

// The packages: signed.zip without a number (the first version), release-N.zip with N.
INSTANTIATE_TEST_SUITE_P(
    RecordByPackage, ReleaseRecordTable,
    testing::Values(RecordCase{kNone, "signed.zip", true, kNone}, RecordCase{kNone, "release-4.zip", true, 4},
                    RecordCase{kNone, "release-5.zip", true, 5}, RecordCase{kNone, "release-6.zip", true, 6},
                    RecordCase{4, "signed.zip", false, 4}, RecordCase{4, "release-4.zip", true, 4},
                    RecordCase{4, "release-5.zip", true, 5}, RecordCase{4, "release-6.zip", true, 6},
                    RecordCase{5, "signed.zip", false, 5}, RecordCase{5, "release-4.zip", false, 5},
                    RecordCase{5, "release-5.zip", true, 5}, RecordCase{5, "release-6.zip", true, 6},
                    RecordCase{6, "signed.zip", false, 6}, RecordCase{6, "release-4.zip", false, 6},
                    RecordCase{6, "release-5.zip", false, 6}, RecordCase{6, "release-6.zip", true, 6}));

// A build's floor holds on a fresh installation, where no record speaks, and for a package signed
// without a number; above it the record rules as before.
INSTANTIATE_TEST_SUITE_P(RecordAndFloor, ReleaseRecordTable,
                         testing::Values(RecordCase{kNone, "signed.zip", false, kNone, 5},
                                         RecordCase{kNone, "release-4.zip", false, kNone, 5},
                                         RecordCase{kNone, "release-5.zip", true, 5, 5},
                                         RecordCase{kNone, "release-6.zip", true, 6, 5},
                                         RecordCase{4, "release-4.zip", false, 4, 5},
                                         RecordCase{4, "release-5.zip", true, 5, 5},
                                         RecordCase{6, "release-5.zip", false, 6, 5},
                                         RecordCase{kNone, "release-4.zip", true, 4, 0},
                                         RecordCase{kNone, "signed.zip", false, kNone, 0}));

// A record this program did not write cannot say which release is installed: every package is
// refused, naming the file, and nothing is written, until someone removes it.
TEST(DamagedReleaseRecord, RefusesEveryPackageNamingTheRecordAndChangesNothing) {
  const std::string header = "kelvor release record 1\n";
  const std::vector<std::string> texts = {"",
                                          "5\n",
                                          header,
                                          header + "5",
                                          header + "05\n",
                                          header + "-5\n",
                                          header + "5\n\n",
                                          header + "18446744073709551616\n",
                                          header + std::string(100, '9') + "\n",
                                          "kelvor release record 2\n5\n",
                                          "kelvor release record 1\r\n5\r\n",
                                          "<dir>"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const testing_support::TempDir dir;
    const testing_support::ScopedCurrentDir in(dir.path());
    WriteFile("kelvor.exe", kInstalled);
    if (text == "<dir>") {
      fs::create_directory(update::kReleaseRecordName);
    } else {
      WriteFile(update::kReleaseRecordName, text);
    }
    const auto before = testing_support::Snapshot(dir.path());
    EXPECT_EQ(RunUpdate(Fixture("release-6.zip"), KeyText("publisher.pub")),
              std::vector<std::string>{"message " + update::DamagedReleaseRecordMessage(
                                                        update::FullPath(update::kReleaseRecordName))});
    EXPECT_EQ(testing_support::Snapshot(dir.path()), before);
  }
}

// A build without keys is as it was: it neither reads the record nor writes one.
TEST(ReleaseRecordWithoutKeys, IsNeitherReadNorWritten) {
  for (const std::string& record : {std::string(), update::ReleaseRecordText(6), std::string("damaged")}) {
    SCOPED_TRACE(record);
    const testing_support::TempDir dir;
    const testing_support::ScopedCurrentDir in(dir.path());
    if (!record.empty()) WriteFile(update::kReleaseRecordName, record);
    EXPECT_EQ(RunUpdate(Fixture("release-4.zip"), ""), std::vector<std::string>{"terminate"});
    EXPECT_TRUE(fs::exists("kelvor.exe"));
    if (record.empty()) {
      EXPECT_FALSE(fs::exists(update::kReleaseRecordName));
    } else {
      EXPECT_EQ(ReadFile(update::kReleaseRecordName), record);
    }
  }
}

}  // namespace
