// Changing the publisher's key as docs/SIGNING.md tells it, with real builds of the updater: an
// installation of the old key's build takes the two-key build in a package signed with the old key,
// then a package signed with the new key, then the new-key-only build, which from then on refuses
// the old key. Each release is a product folder that holds the next updater, made into a package by
// kelvor-sign pack, as a product team's release is. An installation left on the old key's build
// shows why the two-key build must come first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "tests/support/command.h"
#include "tests/support/file_bytes.h"
#include "tests/support/package_server.h"
#include "tests/support/program_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_display.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ShellQuote;

// A message box's title: the program's file name.
constexpr char kBoxTitle[] = "updater";

std::string Read(const fs::path& file) {
  const auto bytes = testing_support::ReadFileBytes(file);
  return {bytes.begin(), bytes.end()};
}

enum class Outcome { kInstalled, kRefused, kNeither };

std::ostream& operator<<(std::ostream& out, Outcome outcome) {
  return out << (outcome == Outcome::kInstalled ? "installed"
                 : outcome == Outcome::kRefused ? "refused"
                                                : "neither");
}

class KeyChangeWalk : public testing::Test {
 protected:
  void SetUp() override {
    // The keys' copies: kelvor-sign keeps the last number signed beside each.
    for (const char* name : {"publisher", "second"}) {
      fs::copy_file(std::string(TESTS_SOURCE_DIR) + "/data/signing/" + name, dir_.path() / name);
    }
  }

  // Release `number`: a product whose kelvor.exe records the number when started, with the given
  // build of the updater, packed and signed with key.
  fs::path Release(int number, const char* updater_build, const char* key, const std::string& options = "") {
    const std::string name = "release-" + std::to_string(number) + "-" + key;
    const fs::path product = dir_.path() / name;
    fs::create_directories(product);
    testing_support::WriteFileText(product / "kelvor.exe",
                                   "#!/bin/sh\necho " + std::to_string(number) + " > product-started.txt\n");
    fs::permissions(product / "kelvor.exe", fs::perms(0755));
    fs::copy_file(updater_build, product / "updater");
    const fs::path package = dir_.path() / (name + ".zip");
    const auto pack = testing_support::RunCommand(
        ShellQuote(KELVOR_SIGN_BINARY) + " pack " + ShellQuote(product.string()) + " " +
        ShellQuote(package.string()) + " --release " + std::to_string(number) + " " + options +
        ShellQuote((dir_.path() / key).string()));
    EXPECT_EQ(pack.exit_code, 0) << pack.output;
    return package;
  }

  // Runs the updater installed in folder against package: installed when it ends with 0 having
  // started the product, refused when it shows a message box (which waits for the user) once the
  // package was downloaded whole.
  Outcome RunInstalledUpdater(const fs::path& folder, const fs::path& package) {
    fs::remove(folder / "product-started.txt");
    // A folder of the server's own: it announces its port in a file there.
    const testing_support::TempDir server_dir;
    const fs::path answers = server_dir.path() / "answers.log";
    const testing_support::PackageServer server(package, server_dir.path(), {"--log", answers.string()});
    testing_support::WriteFileText(folder / "sys.ini",
                                   "[system]\nbaseDownLoadUrl=" + server.BaseUrl() + "\n");
    testing_support::ProgramProcess updater({(folder / "updater").string()}, folder, display_.Environment());
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < end) {
      if (const auto exit_code = updater.WaitFor(100ms)) {
        if (*exit_code != 0) return Outcome::kNeither;
        // The product was started last; its script may still be running.
        while (!fs::exists(folder / "product-started.txt") && std::chrono::steady_clock::now() < end) {
          std::this_thread::sleep_for(50ms);
        }
        return fs::exists(folder / "product-started.txt") ? Outcome::kInstalled : Outcome::kNeither;
      }
      if (const auto box = display_.WaitForWindow(kBoxTitle, 0ms); box && box->dialog) {
        const bool downloaded =
            fs::exists(answers) && Read(answers).find("GET /kelvor.zip 200") != std::string::npos;
        return downloaded ? Outcome::kRefused : Outcome::kNeither;
      }
    }
    return Outcome::kNeither;
  }

  // One step of the walk, told on the test's output as the publisher would see it.
  void Step(const std::string& what, const fs::path& folder, const fs::path& package, Outcome expected) {
    const Outcome outcome = RunInstalledUpdater(folder, package);
    std::cout << what << ": " << outcome << "\n";
    EXPECT_EQ(outcome, expected) << what;
  }

  testing_support::XDisplay display_;
  testing_support::TempDir dir_;
};

TEST_F(KeyChangeWalk, OldKeyInstallationReachesTheNewKeyWithoutBeingLockedOut) {
  const fs::path installation = dir_.path() / "installation";
  const fs::path left_behind = dir_.path() / "left-behind";
  for (const fs::path& folder : {installation, left_behind}) {
    fs::create_directories(folder);
    fs::copy_file(UPDATER_OLD_KEY_BUILD, folder / "updater");
  }

  Step("1. old-key updater, the two-key updater in a package signed with the old key", installation,
       Release(1, UPDATER_BOTH_KEYS_BUILD, "publisher"), Outcome::kInstalled);
  EXPECT_EQ(Read(installation / "updater"), Read(UPDATER_BOTH_KEYS_BUILD));
  EXPECT_EQ(Read(installation / "product-started.txt"), "1\n");

  const fs::path new_key_release = Release(2, UPDATER_BOTH_KEYS_BUILD, "second");
  Step("2. two-key updater, a package signed with the new key", installation, new_key_release,
       Outcome::kInstalled);
  EXPECT_EQ(Read(installation / "product-started.txt"), "2\n");
  Step("   (an installation still on the old-key updater refuses it)", left_behind, new_key_release,
       Outcome::kRefused);
  EXPECT_FALSE(fs::exists(left_behind / "kelvor.exe"));

  Step("3. two-key updater, the new-key-only updater in a package signed with the new key", installation,
       Release(3, UPDATER_NEW_KEY_BUILD, "second"), Outcome::kInstalled);
  EXPECT_EQ(Read(installation / "updater"), Read(UPDATER_NEW_KEY_BUILD));
  EXPECT_EQ(Read(installation / "product-started.txt"), "3\n");

  Step("4. new-key-only updater, a package signed with the old key", installation,
       Release(4, UPDATER_NEW_KEY_BUILD, "publisher", "--updater-without-this-key "), Outcome::kRefused);
  EXPECT_NE(Read(installation / "kelvor.exe").find("echo 3"), std::string::npos) << "nothing was replaced";
  Step("5. new-key-only updater, a package signed with the new key", installation,
       Release(4, UPDATER_NEW_KEY_BUILD, "second"), Outcome::kInstalled);
  EXPECT_EQ(Read(installation / "product-started.txt"), "4\n");
  EXPECT_EQ(Read(installation / ".kelvor-release"), "kelvor release record 1\n4\n");
}

}  // namespace
