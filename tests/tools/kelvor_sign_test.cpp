// kelvor-sign as its users run it: key generation, signing in place, verification and the refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/file_bytes.h"
#include "tests/support/info_zip.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing_support::CommandResult;
using testing_support::ReadFileBytes;
using testing_support::ShellQuote;
using testing_support::WriteFileBytes;

// Text that deflate cannot shrink, so the package is bigger than a small file size limit.
std::string Incompressible(std::size_t size) {
  std::string text;
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    text += static_cast<char>(state >> 24);
  }
  return text;
}

// The number kelvor-sign signs by default: the UTC date and time, YYYYMMDDHHMM.
std::uint64_t DateTimeNumberNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d%H%M", &utc);
  return std::stoull(text);
}

// The number after "release " in the tool's output; 0 when there is none.
std::uint64_t ReleaseIn(const std::string& output) {
  const std::size_t at = output.find("release ");
  return at == std::string::npos ? 0 : std::stoull(output.substr(at + 8));
}

class KelvorSignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    package_ = testing_support::InfoZip(
        dir_.path(), "kelvor.zip",
        {{"kelvor.exe", "product"}, {"data/noise.bin", Incompressible(6000)}, {"empty.txt", ""}});
    ASSERT_EQ(Run("keygen " + Path("publisher")).exit_code, 0) << outputs_;
  }

  void TearDown() override {
    // Nothing the tool printed may show the private key: its PEM's second line ends in the key itself.
    const Bytes pem = ReadFileBytes(dir_.path() / "publisher");
    const std::string text(pem.begin(), pem.end());
    const std::size_t line_end = text.find('\n', text.find('\n') + 1);
    const std::string key_material = text.substr(line_end - 24, 24);
    EXPECT_EQ(outputs_.find(key_material), std::string::npos) << outputs_;
  }

  std::string Path(const std::string& name) const { return ShellQuote((dir_.path() / name).string()); }

  CommandResult Run(const std::string& arguments, const std::string& shell_prefix = "") {
    CommandResult result =
        testing_support::RunCommand(shell_prefix + ShellQuote(KELVOR_SIGN_BINARY) + " " + arguments);
    outputs_ += result.output;
    return result;
  }

  // Every file under the test directory with its bytes (links as the path they hold).
  std::map<fs::path, Bytes> Snapshot() const {
    std::map<fs::path, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      if (entry.is_symlink()) {
        const std::string target = fs::read_symlink(entry.path()).string();
        files[entry.path()] = Bytes(target.begin(), target.end());
      } else if (entry.is_regular_file()) {
        files[entry.path()] = ReadFileBytes(entry.path());
      } else {
        files[entry.path()] = {};
      }
    }
    return files;
  }

  testing_support::TempDir dir_;
  fs::path package_;
  std::string outputs_;
};

TEST_F(KelvorSignTest, KeygenSignVerifyRoundTrip) {
  struct stat private_key {};
  ASSERT_EQ(::stat((dir_.path() / "publisher").c_str(), &private_key), 0);
  EXPECT_EQ(private_key.st_mode & 0777, 0600u);
  const Bytes pub = ReadFileBytes(dir_.path() / "publisher.pub");
  ASSERT_EQ(pub.size(), 45u);  // 44 base64 characters of 32 bytes and a line break
  EXPECT_NE(outputs_.find("-DUPDATER_PUBLISHER_KEY=" + std::string(pub.begin(), pub.end() - 1)),
            std::string::npos);
  // The private key file is plain PKCS #8, so other tools read it and find the same public key.
  const CommandResult pkey = testing_support::RunCommand("openssl pkey -in " + Path("publisher") +
                                                         " -pubout -outform DER | tail -c 32 | base64");
  EXPECT_EQ(pkey.output, std::string(pub.begin(), pub.end()));

  fs::permissions(package_, fs::perms(0640));
  const Bytes original = ReadFileBytes(package_);
  const std::uint64_t earliest = DateTimeNumberNow();
  ASSERT_EQ(Run("sign " + Path("publisher") + " " + Path("kelvor.zip")).exit_code, 0) << outputs_;
  const std::uint64_t latest = DateTimeNumberNow();
  const Bytes signed_package = ReadFileBytes(package_);
  // Only the comment length and the comment change; the comment carries the release number, by
  // default the date and time of signing, 12 digits.
  ASSERT_EQ(signed_package.size(), original.size() + 115);
  EXPECT_TRUE(std::equal(original.begin(), original.end() - 2, signed_package.begin()));
  EXPECT_EQ(fs::status(package_).permissions(), fs::perms(0640));
  const CommandResult verify = Run("verify " + Path("publisher.pub") + " " + Path("kelvor.zip"));
  EXPECT_EQ(verify.exit_code, 0) << outputs_;
  EXPECT_GE(ReleaseIn(verify.output), earliest) << verify.output;
  EXPECT_LE(ReleaseIn(verify.output), latest) << verify.output;

  const CommandResult unzip =
      testing_support::RunCommand("unzip -q " + Path("kelvor.zip") + " -d " + Path("out"));
  EXPECT_EQ(unzip.exit_code, 0) << unzip.output;
  EXPECT_EQ(ReadFileBytes(dir_.path() / "out/data/noise.bin"),
            ReadFileBytes(dir_.path() / "content/data/noise.bin"));

  // Signing again through a link replaces the signature in the file it names; the link stays.
  fs::create_symlink(package_, dir_.path() / "link.zip");
  ASSERT_EQ(Run("keygen " + Path("second")).exit_code, 0);
  ASSERT_EQ(Run("sign " + Path("second") + " " + Path("link.zip")).exit_code, 0) << outputs_;
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "link.zip"));
  EXPECT_EQ(ReadFileBytes(package_).size(), signed_package.size());
  EXPECT_EQ(Run("verify " + Path("second.pub") + " " + Path("kelvor.zip")).exit_code, 0) << outputs_;
  const CommandResult old_key = Run("verify " + Path("publisher.pub") + " " + Path("kelvor.zip"));
  EXPECT_EQ(old_key.exit_code, 1);
  EXPECT_NE(old_key.output.find("is not signed by this key"), std::string::npos) << old_key.output;
}

TEST_F(KelvorSignTest, TheReleaseNumberRoundTripsAndAChangedOneIsRefused) {
  const auto unsigned_size = fs::file_size(package_);
  const std::string sign = "sign " + Path("publisher") + " " + Path("kelvor.zip");
  const std::string verify = "verify " + Path("publisher.pub") + " " + Path("kelvor.zip");
  for (const std::string number : {"0", "42", "18446744073709551615"}) {
    SCOPED_TRACE(number);
    const CommandResult signing =
        Run("sign --release " + number + " " + Path("publisher") + " " + Path("kelvor.zip"));
    EXPECT_EQ(signing.exit_code, 0) << signing.output;
    EXPECT_NE(signing.output.find(", release " + number + ".\n"), std::string::npos) << signing.output;
    const CommandResult checked = Run(verify);
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
    EXPECT_NE(checked.output.find("is signed by this key, release " + number + ".\n"), std::string::npos)
        << checked.output;
  }
  // The digit before ":" and the signature's 88 characters: 5 becomes 4, a release before it.
  Bytes bytes = ReadFileBytes(package_);
  ASSERT_EQ(bytes[bytes.size() - 90], '5');
  bytes[bytes.size() - 90] = '4';
  WriteFileBytes(package_, bytes);
  const CommandResult changed = Run(verify);
  EXPECT_EQ(changed.exit_code, 1);
  EXPECT_NE(changed.output.find("is not signed by this key"), std::string::npos) << changed.output;

  // Without a number: the first version, which updaters built before the number read.
  ASSERT_EQ(Run("sign --no-release " + Path("publisher") + " " + Path("kelvor.zip")).exit_code, 0)
      << outputs_;
  const CommandResult first_version = Run(verify);
  EXPECT_EQ(first_version.exit_code, 0);
  EXPECT_NE(first_version.output.find("without a release number"), std::string::npos) << first_version.output;
  EXPECT_EQ(fs::file_size(package_), unsigned_size + 102);
}

struct Refusal {
  const char* name;
  std::function<void(const fs::path& dir, const fs::path& package)> prepare;  // may be empty
  const char* arguments;  // KEY stands for the private key file, PACKAGE for the package
  const char* message;
  const char* shell_prefix = "";
};

std::string Substitute(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

void ChangeByte(const fs::path& file, std::ptrdiff_t offset_from_end) {
  Bytes bytes = ReadFileBytes(file);
  bytes[bytes.size() - static_cast<std::size_t>(offset_from_end)] ^= 0x10;
  WriteFileBytes(file, bytes);
}

TEST_F(KelvorSignTest, RefusesWithAClearErrorAndChangesNothing) {
  const auto sign_with_publisher = [](const fs::path& dir, const fs::path& package) {
    testing_support::RunCommand(ShellQuote(KELVOR_SIGN_BINARY) + " sign " +
                                ShellQuote((dir / "publisher").string()) + " " +
                                ShellQuote(package.string()));
  };
  const std::vector<Refusal> refusals = {
      {"sign with the public key", {}, "sign KEY.pub PACKAGE", "is not an Ed25519 private key"},
      {"sign with a missing key", {}, "sign KEY.missing PACKAGE", "Cannot read"},
      {"sign a web page", [](auto&, auto& p) { testing_support::WriteFileText(p, "<html>\n"); },
       "sign KEY PACKAGE", "is not a ZIP archive or is damaged"},
      {"sign a cut package", [](auto&, auto& p) { fs::resize_file(p, fs::file_size(p) - 5); },
       "sign KEY PACKAGE", "is not a ZIP archive or is damaged"},
      {"sign a package with bytes after it",
       [](auto&, auto& p) {
         Bytes bytes = ReadFileBytes(p);
         bytes.push_back('\n');
         WriteFileBytes(p, bytes);
       },
       "sign KEY PACKAGE", "is not a ZIP archive or is damaged"},
      {"sign a package whose directory offset is wrong", [](auto&, auto& p) { ChangeByte(p, 22 - 16); },
       "sign KEY PACKAGE", "is not a ZIP archive or is damaged"},
      {"sign a package with a comment of its own",
       [](auto&, auto& p) {
         const CommandResult zip =
             testing_support::RunCommand("echo release 7 | zip -q -z " + ShellQuote(p.string()));
         ASSERT_EQ(zip.exit_code, 0) << zip.output;
       },
       "sign KEY PACKAGE", "has an archive comment"},
      // dash counts in 512-byte blocks: 2 KiB is less than the package, so writing the copy fails.
      {"sign when the signed copy cannot be written",
       {},
       "sign KEY PACKAGE",
       "Cannot write",
       "trap '' XFSZ; ulimit -f 4; "},
      {"sign a package through a regular file", {}, "sign KEY PACKAGE/kelvor.zip", "Cannot read"},
      {"verify an unsigned package", {}, "verify KEY.pub PACKAGE", "carries no signature"},
      {"verify with the private key", sign_with_publisher, "verify KEY PACKAGE",
       "is not an Ed25519 public key"},
      {"verify a package changed after signing",
       [&](auto& d, auto& p) {
         sign_with_publisher(d, p);
         ChangeByte(p, 300);
       },
       "verify KEY.pub PACKAGE", "is not signed by this key"},
      {"keygen over an existing key", {}, "keygen KEY", "already exists"},
      {"keygen beside an existing public key",
       [](auto& d, auto&) { testing_support::WriteFileText(d / "fresh.pub", "kept\n"); }, "keygen KEY.fresh",
       "already exists"},
      {"keygen through a regular file", {}, "keygen PACKAGE/key", "Cannot create"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const Bytes original = ReadFileBytes(package_);
    if (refusal.prepare) refusal.prepare(dir_.path(), package_);
    const auto before = Snapshot();

    std::string arguments = Substitute(refusal.arguments, "KEY.fresh", Path("fresh"));
    arguments = Substitute(arguments, "KEY", Path("publisher"));
    arguments = Substitute(arguments, "PACKAGE", Path("kelvor.zip"));
    const CommandResult result = Run(arguments, refusal.shell_prefix);
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find(refusal.message), std::string::npos) << result.output;
    EXPECT_EQ(Snapshot(), before);

    WriteFileBytes(package_, original);
  }
}

TEST_F(KelvorSignTest, WrongUsageShowsHowToCallIt) {
  for (const char* arguments : {"", "sign ", "keygen a b", "verify x", "frobnicate x y", "sign --release a b",
                                "sign --release 12x a b", "sign --release 007 a b", "sign --release -1 a b",
                                "sign --no-release a", "sign --release 1 --no-release a b"}) {
    SCOPED_TRACE(arguments);
    const CommandResult result = Run(arguments);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.output.find("usage: kelvor-sign"), std::string::npos) << result.output;
  }
}

}  // namespace
