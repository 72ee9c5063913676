// A build with a publisher key: the run hands over only packages its publisher signed, and a
// refused package leaves the current directory exactly as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_response.h"
#include "tests/support/package_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "tools/kelvor-sign/package_signer.h"
#include "tools/kelvor-sign/signing_key.h"
#include "update/failure_texts.h"
#include "update/install/installation.h"
#include "update/run/package_check.h"
#include "update/run/update_run.h"
#include "update/signature/base64.h"

namespace update {
namespace {

using Bytes = std::vector<std::uint8_t>;

class View : public UpdateView {
 public:
  void ShowNotice() override {}
  void SetProgressMin(std::int32_t) override {}
  void SetProgressMax(std::int32_t) override {}
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void Terminate() override { ++terminations; }
  std::vector<std::string> messages;
  int terminations = 0;
};

Bytes Package() {
  testing_support::ZipWriter writer;
  writer.Add("keep.txt", "new content", {.deflate = true});
  writer.Add("bin/added.txt", "added");
  const std::string bytes = writer.Finish();
  return Bytes(bytes.begin(), bytes.end());
}

// Runs the update with the real hand-over and a check bound to public_key; the download hands
// back package with status 200.
View RunUpdate(const Bytes& package, const std::string& public_key) {
  UpdateSteps steps;
  steps.os_version = [] { return platform::OsVersion{}; };
  steps.read_base_url = [] { return std::string("http://127.0.0.1:1/"); };
  steps.head = [](const std::string&) -> HTTPResponsePtr {
    return std::make_shared<testing_support::FakeResponse>(200, 0);
  };
  steps.get = [&package](const std::string&, TMemoryStream& stream) -> HTTPResponsePtr {
    stream.Write(package.data(), package.size());
    return std::make_shared<testing_support::FakeResponse>(200, 0);
  };
  steps.check_package = [&public_key](const TMemoryStream& p) { return CheckPackage(p, public_key); };
  steps.install = InstallPackage;
  View view;
  AutoUpdate(view, steps);
  return view;
}

TEST(SignedUpdateRunTest, OnlyAPackageSignedByThePublisherIsInstalled) {
  const auto publisher = kelvor_sign::SigningKey::Generate();
  const auto stranger = kelvor_sign::SigningKey::Generate();
  const std::string publisher_key = Base64Encode(publisher.PublicKey());
  const Bytes unsigned_package = Package();
  const Bytes signed_package = kelvor_sign::SignPackage(unsigned_package, publisher, "kelvor.zip");
  Bytes flipped = signed_package;
  flipped[flipped.size() / 2] ^= 0x01;
  Bytes appended = signed_package;
  appended.push_back('\n');

  struct Case {
    const char* name;
    Bytes package;
    bool installs;
  };
  const std::vector<Case> cases = {
      {"signed by the publisher", signed_package, true},
      {"unsigned", unsigned_package, false},
      {"signed by another key", kelvor_sign::SignPackage(unsigned_package, stranger, "kelvor.zip"), false},
      {"one byte flipped", flipped, false},
      {"a byte after the signature", appended, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    testing_support::ScopedCurrentDir in(dir.path());
    testing_support::WriteFile("keep.txt", "installed content");
    const auto before = testing_support::Snapshot(dir.path());

    const View view = RunUpdate(c.package, publisher_key);

    if (c.installs) {
      EXPECT_TRUE(view.messages.empty());
      EXPECT_EQ(view.terminations, 1);
      EXPECT_EQ(testing_support::ReadFile("keep.txt"), "new content");
      EXPECT_EQ(testing_support::ReadFile("bin/added.txt"), "added");
    } else {
      EXPECT_EQ(view.messages, std::vector<std::string>{kUnsignedPackageMessage});
      EXPECT_EQ(view.terminations, 0);
      EXPECT_EQ(testing_support::Snapshot(dir.path()), before);
    }
  }
}

TEST(SignedUpdateRunTest, WithoutAPublisherKeyAnUnsignedPackageInstallsAsBefore) {
  testing_support::TempDir dir;
  testing_support::ScopedCurrentDir in(dir.path());
  const View view = RunUpdate(Package(), "");
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(testing_support::ReadFile("keep.txt"), "new content");
}

}  // namespace
}  // namespace update
