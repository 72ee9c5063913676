// kelvor-sign as its users run it: key generation, signing in place, verification and the refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/file_bytes.h"
#include "tests/support/info_zip.h"
#include "tests/support/temp_dir.h"
#include "update/install/zip_extraction.h"
#include "update/memory_stream.h"
#include "update/run/package_check.h"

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
  // A fixed start value gives the same bytes in each run. Unsigned arithmetic wraps at 32 bits,
  // which the generator relies on.
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    // The top byte is used because the low bits of such a generator repeat after short periods:
    // the lowest one merely alternates.
    text += static_cast<char>(state >> 24);
  }
  return text;
}

// The number kelvor-sign signs by default: the UTC date and time, YYYYMMDDHHMMSS.
std::uint64_t DateTimeNumberNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // Room for 14 digits and the terminating zero. With the fields in falling order of size and of
  // fixed width, a later time is also a larger number.
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &utc);
  return std::stoull(text);
}

// The number after "release " in the tool's output; 0 when there is none.
std::uint64_t ReleaseIn(const std::string& output) {
  const std::size_t at = output.find("release ");
  // "release " is 8 characters long, and stoull stops at the first character that is no digit, so
  // "release 42." gives 42. Only the first occurrence counts, and stoull throws if no number
  // follows it.
  return at == std::string::npos ? 0 : std::stoull(output.substr(at + 8));
}

// Gives each test a temporary folder with a fresh key pair, publisher and publisher.pub, and an
// unsigned package kelvor.zip. Tests call the real kelvor-sign binary through Run, which gathers
// what it prints; after the test, TearDown searches that text for the private key. As the key is
// new each time, its record of the last signed release starts out absent, so tests do not
// influence each other's numbers.
class KelvorSignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The noise keeps the package above 2 KiB even after compression, which the case with a file
    // size limit needs. The empty file covers an entry without data.
    package_ = testing_support::InfoZip(
        dir_.path(), "kelvor.zip",
        {{"kelvor.exe", "product"}, {"data/noise.bin", Incompressible(6000)}, {"empty.txt", ""}});
    // keygen writes two files from this one name: the private key under the name itself and the
    // public key with .pub added.
    ASSERT_EQ(Run("keygen " + Path("publisher")).exit_code, 0) << outputs_;
  }

  void TearDown() override {
    // Nothing the tool printed may show the private key: its PEM's second line ends in the key itself.
    const Bytes pem = ReadFileBytes(dir_.path() / "publisher");
    const std::string text(pem.begin(), pem.end());
    // The second line break ends the first line of base64, after the BEGIN line.
    const std::size_t line_end = text.find('\n', text.find('\n') + 1);
    // An Ed25519 key in PKCS #8 is 48 bytes, thus one line of 64 base64 characters. Its last 24
    // characters stand for 18 bytes, all of them within the 32-byte key at the end, so the fixed
    // bytes before the key cannot cause a match.
    const std::string key_material = text.substr(line_end - 24, 24);
    EXPECT_EQ(outputs_.find(key_material), std::string::npos) << outputs_;
  }

  // The result is quoted for the shell and fits only into command lines; code that opens a file
  // itself uses dir_.path() / name.
  std::string Path(const std::string& name) const { return ShellQuote((dir_.path() / name).string()); }

  // shell_prefix goes in front of the quoted binary in the same shell command, so it can set
  // limits, write a file first or wrap the call. Calls made directly with RunCommand do not reach
  // outputs_ and so escape the check in TearDown.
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
      // Links are tested first because is_regular_file follows them: a link to the package would
      // otherwise be recorded as the package's bytes, and a changed target could go unnoticed.
      if (entry.is_symlink()) {
        const std::string target = fs::read_symlink(entry.path()).string();
        files[entry.path()] = Bytes(target.begin(), target.end());
      } else if (entry.is_regular_file()) {
        files[entry.path()] = ReadFileBytes(entry.path());
      } else {
        // Folders, fifos and the like are entered with no bytes, so that one appearing or
        // vanishing still makes two snapshots differ.
        files[entry.path()] = {};
      }
    }
    return files;
  }

  testing_support::TempDir dir_;
  fs::path package_;
  // What the tool printed in all calls through Run, in order; also shown when an assertion fails.
  std::string outputs_;
};

TEST_F(KelvorSignTest, KeygenSignVerifyRoundTrip) {
  struct stat private_key {};
  ASSERT_EQ(::stat((dir_.path() / "publisher").c_str(), &private_key), 0);
  // Only the owner may read or write the private key.
  EXPECT_EQ(private_key.st_mode & 0777, 0600u);
  const Bytes pub = ReadFileBytes(dir_.path() / "publisher.pub");
  ASSERT_EQ(pub.size(), 45u);  // 44 base64 characters of 32 bytes and a line break
  // The public key file without its line break is the value keygen prints for the build option.
  EXPECT_NE(outputs_.find("-DUPDATER_PUBLISHER_KEY=" + std::string(pub.begin(), pub.end() - 1)),
            std::string::npos);
  // The private key file is plain PKCS #8, so other tools read it and find the same public key.
  const CommandResult pkey = testing_support::RunCommand("openssl pkey -in " + Path("publisher") +
                                                         " -pubout -outform DER | tail -c 32 | base64");
  // The DER form of an Ed25519 public key ends in the 32 raw key bytes. Encoded again with base64
  // they give 44 characters and a line break, the same text as the .pub file.
  EXPECT_EQ(pkey.output, std::string(pub.begin(), pub.end()));

  // A mode that a newly created file would hardly get by default, so the check after signing shows
  // that the package's own mode was carried over.
  fs::permissions(package_, fs::perms(0640));
  const Bytes original = ReadFileBytes(package_);
  // The clock is read before and after signing, and the signed number has to lie between the two.
  // Comparing with a single reading would fail whenever the second changed during the call.
  const std::uint64_t earliest = DateTimeNumberNow();
  ASSERT_EQ(Run("sign " + Path("publisher") + " " + Path("kelvor.zip")).exit_code, 0) << outputs_;
  const std::uint64_t latest = DateTimeNumberNow();
  const Bytes signed_package = ReadFileBytes(package_);
  // Only the comment length and the comment change; the comment carries the release number, by
  // default the date and time of signing, 14 digits.
  ASSERT_EQ(signed_package.size(), original.size() + 117);
  // The end record of an archive without a comment closes with the two-byte comment length, here
  // zero. Those two bytes are therefore the only original ones that may differ.
  EXPECT_TRUE(std::equal(original.begin(), original.end() - 2, signed_package.begin()));
  EXPECT_EQ(fs::status(package_).permissions(), fs::perms(0640));
  const CommandResult verify = Run("verify " + Path("publisher.pub") + " " + Path("kelvor.zip"));
  EXPECT_EQ(verify.exit_code, 0) << outputs_;
  EXPECT_GE(ReleaseIn(verify.output), earliest) << verify.output;
  EXPECT_LE(ReleaseIn(verify.output), latest) << verify.output;

  const CommandResult unzip =
      testing_support::RunCommand("unzip -q " + Path("kelvor.zip") + " -d " + Path("out"));
  // An ordinary unzip has to accept the signed package, since the signature is just an archive
  // comment to it.
  EXPECT_EQ(unzip.exit_code, 0) << unzip.output;
  EXPECT_EQ(ReadFileBytes(dir_.path() / "out/data/noise.bin"),
            ReadFileBytes(dir_.path() / "content/data/noise.bin"));

  // Signing again through a link replaces the signature in the file it names; the link stays.
  fs::create_symlink(package_, dir_.path() / "link.zip");
  // A second key has no record of earlier releases, so only the number the package already carries
  // limits what it may sign.
  ASSERT_EQ(Run("keygen " + Path("second")).exit_code, 0);
  ASSERT_EQ(Run("sign " + Path("second") + " " + Path("link.zip")).exit_code, 0) << outputs_;
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "link.zip"));
  // Equal size shows that the new signature took the old one's place instead of being added to it:
  // both numbers have 14 digits.
  EXPECT_EQ(ReadFileBytes(package_).size(), signed_package.size());
  EXPECT_EQ(Run("verify " + Path("second.pub") + " " + Path("kelvor.zip")).exit_code, 0) << outputs_;
  const CommandResult old_key = Run("verify " + Path("publisher.pub") + " " + Path("kelvor.zip"));
  // With the signature replaced, the first key no longer matches.
  EXPECT_EQ(old_key.exit_code, 1);
  EXPECT_NE(old_key.output.find("is not signed by this key"), std::string::npos) << old_key.output;
}

TEST_F(KelvorSignTest, TheReleaseNumberRoundTripsAndAChangedOneIsRefused) {
  const auto unsigned_size = fs::file_size(package_);
  const std::string sign = "sign " + Path("publisher") + " " + Path("kelvor.zip");
  const std::string verify = "verify " + Path("publisher.pub") + " " + Path("kelvor.zip");
  // Both ends of the unsigned 64-bit range and a value between. They have to rise, because the
  // same key signs the same package each time and a lower number would be refused.
  for (const std::string number : {"0", "42", "18446744073709551615"}) {
    SCOPED_TRACE(number);
    const CommandResult signing =
        Run("sign --release " + number + " " + Path("publisher") + " " + Path("kelvor.zip"));
    EXPECT_EQ(signing.exit_code, 0) << signing.output;
    // The full stop and line break belong to the searched text, so a number with digits missing or
    // added at the end does not match.
    EXPECT_NE(signing.output.find(", release " + number + ".\n"), std::string::npos) << signing.output;
    const CommandResult checked = Run(verify);
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
    EXPECT_NE(checked.output.find("is signed by this key, release " + number + ".\n"), std::string::npos)
        << checked.output;
  }
  // The digit before ":" and the signature's 88 characters: 5 becomes 4, a release before it.
  Bytes bytes = ReadFileBytes(package_);
  // The last number signed in the loop ends in 5. Counted from the end, the signature takes
  // positions 1 to 88, the colon 89 and the last digit 90. The assertion makes sure the byte about
  // to change is that digit.
  ASSERT_EQ(bytes[bytes.size() - 90], '5');
  bytes[bytes.size() - 90] = '4';
  WriteFileBytes(package_, bytes);
  // Only the number was altered, not a byte of the archive's contents, so the refusal shows that
  // the signature covers the number too.
  const CommandResult changed = Run(verify);
  EXPECT_EQ(changed.exit_code, 1);
  EXPECT_NE(changed.output.find("is not signed by this key"), std::string::npos) << changed.output;

  // Without a number: the first version, which updaters built before the number read. The package
  // carries a number, which that drops: only on purpose.
  ASSERT_EQ(Run("sign --no-release --allow-lower " + Path("publisher") + " " + Path("kelvor.zip")).exit_code,
            0)
      << outputs_;
  const CommandResult first_version = Run(verify);
  EXPECT_EQ(first_version.exit_code, 0);
  EXPECT_NE(first_version.output.find("without a release number"), std::string::npos) << first_version.output;
  // A numbered comment with 14 digits adds 117 bytes. Without the digits and the colon after them,
  // 15 bytes, 102 remain: the 88 characters of the signature and 14 before it.
  EXPECT_EQ(fs::file_size(package_), unsigned_size + 102);
}

// One call that kelvor-sign has to refuse: how the folder is set up, the arguments, and a part of
// the error text expected.
struct Refusal {
  const char* name;
  // Runs after the unchanged package has been saved and before the folder's snapshot is taken, so
  // what it creates or damages does not count as a change made by the tool.
  std::function<void(const fs::path& dir, const fs::path& package)> prepare;  // may be empty
  const char* arguments;  // KEY stands for the private key file, PACKAGE for the package
  const char* message;
  // Shell text put before the command. In the row with the size limit, ignoring XFSZ matters: the
  // signal would kill the tool, while ignored it makes the write fail, so the tool can report the
  // error.
  const char* shell_prefix = "";
};

// Replaces each occurrence, searching from the start again every time. The new text must not
// contain the searched one, or the loop would not end.
std::string Substitute(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

std::string ReadText(const fs::path& file) {
  const Bytes bytes = ReadFileBytes(file);
  return {bytes.begin(), bytes.end()};
}

// A package of these files, made by Info-ZIP in a folder of its own, in place of the test's package.
void ZipInPlace(const fs::path& package, const std::vector<testing_support::ZipSource>& files) {
  // A separate folder keeps these files apart from the fixture's own content folder, which InfoZip
  // filled in SetUp.
  const fs::path work = package.parent_path() / "other";
  const fs::path made = testing_support::InfoZip(work, "made.zip", files);
  fs::copy_file(made, package, fs::copy_options::overwrite_existing);
  // The work folder goes again, so later snapshots hold only the package made from it.
  fs::remove_all(work);
}

// A package written by Python's zipfile in place of the test's: statements is run with z, the
// archive open for writing.
void PythonZip(const fs::path& package, const std::string& statements) {
  // With -c, sys.argv[1] is the first argument after the script, here the package's path. Several
  // statements have to be joined with semicolons on one line, as only the first line gets the
  // indentation of the with block. -W ignore keeps zipfile's warning about a repeated name out of
  // the output.
  const CommandResult made = testing_support::RunCommand(
      ShellQuote(PYTHON3_EXECUTABLE) + " -W ignore -c " +
      ShellQuote("import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n    " + statements) +
      " " + ShellQuote(package.string()));
  ASSERT_EQ(made.exit_code, 0) << made.output;
}

// The updater as a build with the test key (tests/data/signing/publisher.pub) makes it.
std::string KeyedUpdaterProgram() {
  const Bytes bytes = ReadFileBytes(UPDATER_OLD_KEY_BUILD);
  return {bytes.begin(), bytes.end()};
}

// A product folder with its program, in dir/product.
void MakeProduct(const fs::path& dir) {
  fs::create_directories(dir / "product");
  testing_support::WriteFileText(dir / "product/kelvor.exe", "product");
}

// offset_from_end counts from 1 for the last byte, and flipping a bit is certain to change the
// value. The row with a wrong directory offset passes 22 - 16 = 6: the end record is 22 bytes long
// without a comment and holds the offset from byte 16, so this hits the offset's lowest byte and
// moves it by 16.
void ChangeByte(const fs::path& file, std::ptrdiff_t offset_from_end) {
  Bytes bytes = ReadFileBytes(file);
  bytes[bytes.size() - static_cast<std::size_t>(offset_from_end)] ^= 0x10;
  WriteFileBytes(file, bytes);
}

// Runs each row against the same package and key and expects three things: exit code 1, the row's
// message, and a folder with exactly the same files and bytes as before the call. Rows share one
// folder, so a row's leftovers are cleared at the end of its turn.
TEST_F(KelvorSignTest, RefusesWithAClearErrorAndChangesNothing) {
  // A preparation step that signs the package for the verify rows. Its result is not checked here;
  // if it failed, the verify call would report something other than the expected message.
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
         // The comment length in the end record stays 0, so the added byte belongs to no part of
         // the archive.
         Bytes bytes = ReadFileBytes(p);
         bytes.push_back('\n');
         WriteFileBytes(p, bytes);
       },
       "sign KEY PACKAGE", "is not a ZIP archive or is damaged"},
      {"sign a package whose directory offset is wrong", [](auto&, auto& p) { ChangeByte(p, 22 - 16); },
       "sign KEY PACKAGE", "is not a ZIP archive or is damaged"},
      {"sign a package with a comment of its own",
       [](auto&, auto& p) {
         // zip -z takes the new archive comment from standard input. Its text resembles a release
         // note but is no signature, and signing must not overwrite it.
         const CommandResult zip =
             testing_support::RunCommand("echo release 7 | zip -q -z " + ShellQuote(p.string()));
         ASSERT_EQ(zip.exit_code, 0) << zip.output;
       },
       "sign KEY PACKAGE", "has an archive comment"},
      // dash counts in 512-byte blocks: 2 KiB is less than the package, so writing the copy fails,
      // before anything is recorded beside the key.
      {"sign when the signed copy cannot be written",
       {},
       "sign KEY PACKAGE",
       "Cannot write",
       "trap '' XFSZ; ulimit -f 4; "},
      // An installed folder zipped as it stands: the updater's own files are no package's.
      {"sign a zipped installed folder",
       [](auto&, auto& p) {
         ZipInPlace(p, {{"kelvor.exe", "product"},
                        {".kelvor-release", "kelvor release record 1\n5\n"},
                        {".kelvor-update.lock", ""}});
       },
       "sign KEY PACKAGE", "would be refused by the updater: entry \".kelvor-"},
      // The product's folder zipped rather than its contents: the program would land in a subfolder.
      {"sign a zipped product folder",
       [](auto&, auto& p) {
         ZipInPlace(p, {{"kelvor/kelvor.exe", "product"}, {"kelvor/data.txt", "data"}});
       },
       "sign KEY PACKAGE", "holds no kelvor.exe at its root"},
      {"pack a folder that is not there", {}, "pack PACKAGE.missing PACKAGE KEY", "is not a folder"},
      {"pack a folder with a symbolic link",
       [](auto& d, auto&) {
         // The folder is valid apart from the link, so the link has to be the reason for the
         // refusal.
         fs::create_directories(d / "product");
         testing_support::WriteFileText(d / "product/kelvor.exe", "product");
         fs::create_symlink("kelvor.exe", d / "product/link");
       },
       "pack PRODUCT PACKAGE KEY", "is a symbolic link"},
      {"sign a package through a regular file", {}, "sign KEY PACKAGE/kelvor.zip", "Cannot read"},
      // Replacing a device or a fifo with a regular file would break the system (as root: /dev/null).
      {"pack onto a fifo",
       [](auto& d, auto&) {
         // A proper product folder, so that only the kind of the output can be at fault.
         MakeProduct(d);
         ASSERT_EQ(::mkfifo((d / "out").c_str(), 0644), 0);
       },
       "pack PRODUCT OUTPUT KEY", "out\" is no regular file (a device, a fifo or a socket)"},
      // Read as a package, a fifo would block until something wrote to it.
      {"sign a fifo", [](auto& d, auto&) { ASSERT_EQ(::mkfifo((d / "out").c_str(), 0644), 0); },
       "sign KEY OUTPUT", "out\" is no regular file", "timeout 120 "},
      // Nothing is written beside the key either: a refused package takes no number.
      {"pack with a folder in the way",
       [](auto& d, auto&) {
         MakeProduct(d);
         fs::create_directories(d / "out");
       },
       "pack PRODUCT OUTPUT KEY", "out\" is a folder"},
      {"pack an empty folder", [](auto& d, auto&) { fs::create_directories(d / "product"); },
       "pack PRODUCT OUTPUT KEY", "holds nothing to pack"},
      {"pack a folder with a name that is not UTF-8",
       [](auto& d, auto&) {
         MakeProduct(d);
         // The byte 0xFF occurs nowhere in valid UTF-8.
         testing_support::WriteFileText(d / "product/bad\xff", "");
       },
       "pack PRODUCT OUTPUT KEY", "has a name that is not UTF-8"},
      // Each installation that took it would refuse every later package signed with this key.
      {"sign a package with an updater built without its key",
       [](auto&, auto& p) {
         ZipInPlace(p, {{"kelvor.exe", "product"}, {"Updater.exe", KeyedUpdaterProgram()}});
       },
       "sign KEY PACKAGE", "entry \"Updater.exe\" is an updater built without the key"},
      // The updater deletes a file of that name after installing.
      {"sign a package with kelvor.zip at its root",
       [](auto&, auto& p) {
         // The name differs in case from kelvor.zip, so the comparison has to ignore case.
         ZipInPlace(p, {{"kelvor.exe", "product"}, {"KELVOR.zip", "a package"}});
       },
       "sign KEY PACKAGE", "entry \"KELVOR.zip\" is named like the package the updater downloads"},
      {"sign a package with two names for one file",
       [](auto&, auto& p) {
         // The second name holds a single backslash. It is taken as a folder separator, so both
         // names mean file b in folder a.
         ZipInPlace(p, {{"kelvor.exe", "product"}, {"a/b", "one"}, {"a\\b", "two"}});
       },
       "sign KEY PACKAGE", "lands on the same file as entry"},
      // Written by Python's zipfile, which keeps names as given and an entry twice.
      {"sign a package with kelvor.exe twice, once as ./kelvor.exe",
       [](auto&, auto& p) {
         PythonZip(p, "z.writestr('kelvor.exe', 'one'); z.writestr('./kelvor.exe', 'two')");
       },
       "sign KEY PACKAGE", "entry \"./kelvor.exe\" lands on the same file as entry \"kelvor.exe\""},
      {"sign a package with an entry twice",
       [](auto&, auto& p) {
         PythonZip(p, "z.writestr('kelvor.exe', 'one'); z.writestr('d.txt', 'a'); z.writestr('d.txt', 'b')");
       },
       "sign KEY PACKAGE", "entry \"d.txt\" lands on the same file as entry \"d.txt\""},
      {"verify an unsigned package", {}, "verify KEY.pub PACKAGE", "carries no signature"},
      {"verify with the private key", sign_with_publisher, "verify KEY PACKAGE",
       "is not an Ed25519 public key"},
      {"verify a package changed after signing",
       [&](auto& d, auto& p) {
         sign_with_publisher(d, p);
         // After signing, the end record with its comment takes the last 22 + 117 = 139 bytes.
         // Position 300 lies before them, so the signature stays intact and the signed contents
         // change.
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
    // Saved before the row's preparation, which may replace or cut the package, and written back
    // at the end of the loop.
    const Bytes original = ReadFileBytes(package_);
    if (refusal.prepare) refusal.prepare(dir_.path(), package_);
    // Taken after the preparation, so that the comparison below shows the tool's own doing alone.
    const auto before = Snapshot();

    // The longer placeholders go first: replacing KEY first would turn KEY.fresh into the path of
    // publisher followed by .fresh. KEY.pub, KEY.missing and PACKAGE/key have no replacement of
    // their own; the shell joins the quoted path and the text after it into one word.
    std::string arguments = Substitute(refusal.arguments, "KEY.fresh", Path("fresh"));
    arguments = Substitute(arguments, "KEY", Path("publisher"));
    arguments = Substitute(arguments, "PACKAGE.missing", Path("missing"));
    arguments = Substitute(arguments, "PACKAGE", Path("kelvor.zip"));
    arguments = Substitute(arguments, "PRODUCT", Path("product"));
    arguments = Substitute(arguments, "OUTPUT", Path("out"));
    const CommandResult result = Run(arguments, refusal.shell_prefix);
    // Exit code 1 is a refusal; wrong usage ends with 2.
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find(refusal.message), std::string::npos) << result.output;
    // Covers the key's folder as well, so a refused signing must not leave a new or changed
    // release record, nor a half-written package.
    EXPECT_EQ(Snapshot(), before);

    WriteFileBytes(package_, original);
    // Several rows create product or out, as a folder or a fifo, and the next row must not meet
    // them.
    fs::remove_all(dir_.path() / "product");
    fs::remove_all(dir_.path() / "out");
  }
}

TEST_F(KelvorSignTest, APackageWithoutTheProgramIsSignedWhenToldSo) {
  // The program lies one folder down, which sign refuses unless it is given --no-product.
  ZipInPlace(package_, {{"kelvor/kelvor.exe", "product"}});
  const CommandResult result = Run("sign --no-product " + Path("publisher") + " " + Path("kelvor.zip"));
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const CommandResult verify = Run("verify " + Path("publisher.pub") + " " + Path("kelvor.zip"));
  EXPECT_EQ(verify.exit_code, 0) << verify.output;
  // The text "product" is 7 bytes long. verify lists the entry and still remarks on the missing
  // program, but ends with 0.
  EXPECT_NE(verify.output.find("  kelvor/kelvor.exe (7 bytes)\n"), std::string::npos) << verify.output;
  EXPECT_NE(verify.output.find("holds no kelvor.exe at its root"), std::string::npos) << verify.output;
}

// A product's folder as a team has it, installed once already: pack makes the package of its
// contents, and the updater's own check and installation take it as the folder was.
TEST_F(KelvorSignTest, PackedProductFolderIsInstalledByTheUpdaterAsItWas) {
  const fs::path product = dir_.path() / "product";
  fs::create_directories(product / "data");
  fs::create_directories(product / "empty");
  testing_support::WriteFileText(product / "kelvor.exe", "#!/bin/sh\n");
  testing_support::WriteFileText(product / "data/readme.txt", "read me\n");
  // This file and the next three must not reach the package: the updater's record and lock, an
  // installation's settings, and a file named like the download. Two of the names are spelled in
  // another case, Sys.ini and kelvor.ZIP, so matching has to ignore case.
  testing_support::WriteFileText(product / ".kelvor-release", "kelvor release record 1\n5\n");
  testing_support::WriteFileText(product / ".kelvor-update.lock", "");
  testing_support::WriteFileText(product / "Sys.ini", "[system]\nbaseDownLoadUrl=http://127.0.0.1/\n");
  testing_support::WriteFileText(product / "kelvor.ZIP", "an earlier package");
  // Two different modes, so that the check after installation can tell modes kept from one default
  // given to both files.
  fs::permissions(product / "kelvor.exe", fs::perms(0755));
  fs::permissions(product / "data/readme.txt", fs::perms(0640));

  // The option stands between the operands, which the tool has to accept as well as options in
  // front.
  const CommandResult pack =
      Run("pack " + Path("product") + " " + Path("out.zip") + " --release 7 " + Path("publisher"));
  ASSERT_EQ(pack.exit_code, 0) << pack.output;
  EXPECT_NE(pack.output.find("Left out \".kelvor-release\""), std::string::npos) << pack.output;
  EXPECT_NE(pack.output.find("Left out \".kelvor-update.lock\""), std::string::npos) << pack.output;
  EXPECT_NE(pack.output.find("Left out \"Sys.ini\": each installation's own settings"), std::string::npos)
      << pack.output;
  EXPECT_NE(pack.output.find("Left out \"kelvor.ZIP\": named like the downloaded package"), std::string::npos)
      << pack.output;
  EXPECT_NE(pack.output.find("signed, release 7.\n"), std::string::npos) << pack.output;
  const CommandResult listing = testing_support::RunCommand("unzip -Z1 " + Path("out.zip"));
  // The whole listing is compared, so an extra entry fails too. Names come in sorted order,
  // folders end in a slash, and the empty folder has an entry of its own; without that it would be
  // missing after installation.
  EXPECT_EQ(listing.output, "data/\ndata/readme.txt\nempty/\nkelvor.exe\n");
  const CommandResult verify = Run("verify " + Path("publisher.pub") + " " + Path("out.zip"));
  EXPECT_EQ(verify.exit_code, 0) << verify.output;
  EXPECT_NE(verify.output.find("release 7.\n"), std::string::npos) << verify.output;
  std::cout << pack.output << verify.output;

  // What the keyed updater does with it, in a fresh installation folder.
  const Bytes package = ReadFileBytes(dir_.path() / "out.zip");
  const Bytes pub = ReadFileBytes(dir_.path() / "publisher.pub");
  const fs::path installed = dir_.path() / "installed";
  fs::create_directories(installed);
  const testing_support::ScopedCurrentDir in(installed);
  update::TMemoryStream stream;
  // The same bytes go to the check through a stream and to the extraction directly.
  stream.Write(package.data(), package.size());
  // The key is passed without the line break of its file, the form the build option has. The
  // release number found here is handed on to the extraction.
  const auto release = update::CheckPackage(stream, std::string(pub.begin(), pub.end() - 1));
  ASSERT_EQ(release, 7u);
  update::zip::ExtractZip(package, installed, 1, release);
  EXPECT_EQ(ReadFileBytes(installed / "kelvor.exe"), ReadFileBytes(product / "kelvor.exe"));
  EXPECT_EQ(ReadFileBytes(installed / "data/readme.txt"), ReadFileBytes(product / "data/readme.txt"));
  // The modes went through the package: pack has to store them and the extraction has to set them.
  EXPECT_EQ(fs::status(installed / "kelvor.exe").permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status(installed / "data/readme.txt").permissions(), fs::perms(0640));
  EXPECT_TRUE(fs::is_directory(installed / "empty"));
  EXPECT_FALSE(fs::exists(installed / ".kelvor-update.lock"));
  // The record names release 7, the number signed, and not the 5 from the record in the product
  // folder, which was left out.
  EXPECT_EQ(ReadText(installed / ".kelvor-release"), "kelvor release record 1\n7\n");
}

// Release numbers only go up, per key and per package; each row is one publisher's sequence of
// calls. PACKAGE_A and PACKAGE_B are two packages, KEY the private key, RECORD the file beside it.
struct NumberStep {
  // One call in a sequence: what is run, how it ends and what it says. The outcome depends on the
  // steps before it, since they change the packages and the key's record.
  const char* arguments;
  int exit_code;
  const char* output;  // a text the tool's output holds
  const char* shell_prefix = "";
};

struct NumberCase {
  const char* name;
  std::vector<NumberStep> steps;
};

// Lets GoogleTest print a case by its name in place of its raw bytes.
std::ostream& operator<<(std::ostream& out, const NumberCase& c) { return out << c.name; }

// Built on the fixture, so each case starts with a new key, an unsigned package and no record.
class ReleaseNumberTable : public KelvorSignTest, public testing::WithParamInterface<NumberCase> {};

TEST_P(ReleaseNumberTable, NumbersOnlyGoUpUnlessAllowed) {
  // Copied before the first step, so both packages start with the same bytes and no number. What
  // sets them apart later is which of them has been signed, and with what number.
  fs::copy_file(package_, dir_.path() / "other.zip");
  for (const NumberStep& step : GetParam().steps) {
    SCOPED_TRACE(step.arguments);
    std::string arguments = Substitute(step.arguments, "PACKAGE_A", Path("kelvor.zip"));
    arguments = Substitute(arguments, "PACKAGE_B", Path("other.zip"));
    arguments = Substitute(arguments, "KEY", Path("publisher"));
    // RECORD appears only in the prefix, where a printf writes the record just before the tool
    // starts in the same shell command.
    const std::string prefix = Substitute(step.shell_prefix, "RECORD", Path("publisher.last-release"));
    const CommandResult result = Run(arguments, prefix);
    EXPECT_EQ(result.exit_code, step.exit_code) << result.output;
    EXPECT_NE(result.output.find(step.output), std::string::npos) << result.output;
  }
}

// Two limits are at work: the number a package already carries and the last one recorded for the
// key. Without --release the number is the clock's, or the recorded one plus 1 if that is ahead:
// after 99999999999999999 comes 100000000000000000. After 18446744073709551615 no higher 64-bit
// number exists, so the default is refused, while the same package may be signed with that number
// again. --allow-lower also resets the record: after 100 and then 50, signing 60 passes. A record
// that does not have the exact form is refused, not treated as absent.
INSTANTIATE_TEST_SUITE_P(
    Publisher, ReleaseNumberTable,
    testing::Values(
        NumberCase{"re-signing with a lower number",
                   {{"sign --release 202612180329 KEY PACKAGE_A", 0, "release 202612180329."},
                    {"sign --release 5 KEY PACKAGE_A", 1,
                     "is signed for release 202612180329; signing it with release 5 would lower its number"},
                    {"sign --release 5 --allow-lower KEY PACKAGE_A", 0, "release 5."}}},
        NumberCase{"re-signing without a number",
                   {{"sign --release 10 KEY PACKAGE_A", 0, "release 10."},
                    {"sign --no-release KEY PACKAGE_A", 1,
                     "signing it with no release number would lower its number"}}},
        NumberCase{"lower than the last signed with the key",
                   {{"sign --release 10 KEY PACKAGE_A", 0, "release 10."},
                    {"sign --release 9 KEY PACKAGE_B", 1, "last signed release 10; release 9 is lower"},
                    {"sign --release 11 KEY PACKAGE_B", 0, "release 11."}}},
        NumberCase{"the same number for another package",
                   {{"sign --release 10 KEY PACKAGE_A", 0, "release 10."},
                    {"sign --release 10 KEY PACKAGE_B", 1, "another package with the same number"},
                    {"sign --release 10 KEY PACKAGE_A", 0, "release 10."}}},
        NumberCase{"the default after a number signed ahead of the clock",
                   {{"sign --release 99999999999999999 KEY PACKAGE_A", 0, "release 99999999999999999."},
                    {"sign KEY PACKAGE_B", 0, "release 100000000000000000."}}},
        NumberCase{
            "the default after the highest number",
            {{"sign --release 18446744073709551615 KEY PACKAGE_A", 0, "release 18446744073709551615."},
             {"sign KEY PACKAGE_B", 1, "the highest number there is"},
             {"sign --release 18446744073709551615 KEY PACKAGE_A", 0, "release 18446744073709551615."}}},
        NumberCase{"--allow-lower sets the key's record back",
                   {{"sign --release 100 KEY PACKAGE_A", 0, "release 100."},
                    {"sign --release 50 --allow-lower KEY PACKAGE_B", 0, "release 50."},
                    {"sign --release 60 KEY PACKAGE_B", 0, "release 60."}}},
        NumberCase{"a damaged record",
                   {{"sign KEY PACKAGE_A", 1, "publisher.last-release\" is damaged",
                     "printf 'kelvor-sign last release 1\\n' > RECORD; "}}},
        NumberCase{"a record with Windows line breaks",
                   {{"sign KEY PACKAGE_A", 1, "but holds \"kelvor-sign last release 1\\r\\n5\\r\\n\"",
                     "printf 'kelvor-sign last release 1\\r\\n5\\r\\n' > RECORD; "}}},
        NumberCase{"a package without a number after numbered ones",
                   {{"sign --release 10 KEY PACKAGE_A", 0, "release 10."},
                    {"sign --no-release KEY PACKAGE_B", 0, "without a release number"}}}));

TEST_F(KelvorSignTest, TwoSigningsInOneSecondGetRisingNumbers) {
  const CommandResult first = Run("sign " + Path("publisher") + " " + Path("kelvor.zip"));
  // Copied after the first signing, so other.zip already carries the first number and its
  // signature.
  fs::copy_file(package_, dir_.path() / "other.zip");
  const CommandResult second = Run("sign " + Path("publisher") + " " + Path("other.zip"));
  ASSERT_EQ(first.exit_code, 0) << first.output;
  ASSERT_EQ(second.exit_code, 0) << second.output;
  // Strictly greater, even if both calls fall into the same second and the clock gives the same
  // number twice; the second then has to take the next one.
  EXPECT_GT(ReleaseIn(second.output), ReleaseIn(first.output));
  // The record is two lines, a fixed heading and the last number signed, and holds nothing of the
  // earlier signing.
  EXPECT_EQ(ReadText(dir_.path() / "publisher.last-release"),
            "kelvor-sign last release 1\n" + std::to_string(ReleaseIn(second.output)) + "\n");
}

// A package written inside the folder it is made of is no part of the next one.
TEST_F(KelvorSignTest, PackLeavesOutThePackageBeingMade) {
  // The first call puts out.zip into the product folder. The second finds it there among the
  // product's files and has to leave it out, or each package would contain the one before.
  MakeProduct(dir_.path());
  const std::string pack =
      "pack " + Path("product") + " " + Path("product/out.zip") + " " + Path("publisher");
  ASSERT_EQ(Run(pack).exit_code, 0) << outputs_;
  const CommandResult again = Run(pack);
  EXPECT_EQ(again.exit_code, 0) << again.output;
  EXPECT_NE(again.output.find("Left out \"out.zip\": the package being made.\n"), std::string::npos)
      << again.output;
}

// Eight signings with one key at once: each reads, decides and writes the key's record in turn.
TEST_F(KelvorSignTest, SigningsAtTheSameTimeGetNumbersOfTheirOwn) {
  constexpr int kSignings = 8;
  std::string script;
  for (int i = 0; i < kSignings; ++i) {
    // Each signing gets a package of its own, so the key's record is the only thing they compete
    // for.
    const std::string copy = "copy" + std::to_string(i) + ".zip";
    fs::copy_file(package_, dir_.path() / copy);
    // Each call runs in the background in a subshell and writes to its own file, so that the
    // outputs do not mix.
    script += "(" + ShellQuote(KELVOR_SIGN_BINARY) + " sign " + Path("publisher") + " " + Path(copy) + " > " +
              Path(copy + ".out") + " 2>&1) & ";
  }
  const CommandResult all = testing_support::RunCommand(script + "wait");
  // A plain wait returns 0 whatever the background calls returned, so this only shows that the
  // shell ran. Whether each signing succeeded is seen from its output below.
  ASSERT_EQ(all.exit_code, 0) << all.output;
  std::set<std::uint64_t> numbers;
  for (int i = 0; i < kSignings; ++i) {
    const std::string output = ReadText(dir_.path() / ("copy" + std::to_string(i) + ".zip.out"));
    ASSERT_NE(output.find("Signed"), std::string::npos) << output;
    // A set drops duplicates: two signings with the same number would leave fewer than eight
    // entries.
    numbers.insert(ReleaseIn(output));
  }
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kSignings));
  // The set is sorted, so its last element is the highest number. The record has to hold that one,
  // which would fail if a slower call wrote back an older value.
  EXPECT_EQ(ReadText(dir_.path() / "publisher.last-release"),
            "kelvor-sign last release 1\n" + std::to_string(*numbers.rbegin()) + "\n");
}

// An updater inside the package is checked for the key that signs it: the one a keyed build of the
// project carries is taken with that key, refused with another unless told, and verify says so.
TEST_F(KelvorSignTest, AnUpdaterInThePackageMustHoldTheSigningKey) {
  const fs::path product = dir_.path() / "product";
  MakeProduct(dir_.path());
  testing_support::WriteFileText(product / "updater", KeyedUpdaterProgram());
  // The copies get the prefix test-, as the fixture's own key pair already uses the names
  // publisher and publisher.pub.
  for (const std::string name : {"publisher", "publisher.pub"}) {
    fs::copy_file(std::string(TESTS_SOURCE_DIR) + "/data/signing/" + name, dir_.path() / ("test-" + name));
  }

  // The updater in the folder was built with this key, so pack accepts it without an extra option.
  const CommandResult with_its_key =
      Run("pack " + Path("product") + " " + Path("a.zip") + " " + Path("test-publisher"));
  EXPECT_EQ(with_its_key.exit_code, 0) << with_its_key.output;
  const CommandResult verified = Run("verify " + Path("test-publisher.pub") + " " + Path("a.zip"));
  EXPECT_EQ(verified.exit_code, 0) << verified.output;

  // The same folder with the fixture's key, which the updater inside does not hold.
  const CommandResult other_key =
      Run("pack " + Path("product") + " " + Path("b.zip") + " " + Path("publisher"));
  EXPECT_EQ(other_key.exit_code, 1) << other_key.output;
  EXPECT_NE(other_key.output.find("entry \"updater\" is an updater built without the key"), std::string::npos)
      << other_key.output;
  // The refusal comes before anything is written: there is no package, and the key has no record
  // that would use up a number.
  EXPECT_FALSE(fs::exists(dir_.path() / "b.zip"));
  EXPECT_FALSE(fs::exists(dir_.path() / "publisher.last-release"));

  // The option turns the refusal into a warning, and the package is written and signed.
  const CommandResult told = Run("pack --updater-without-this-key " + Path("product") + " " + Path("b.zip") +
                                 " " + Path("publisher"));
  EXPECT_EQ(told.exit_code, 0) << told.output;
  EXPECT_NE(told.output.find("Warning: \""), std::string::npos) << told.output;
  const CommandResult reported = Run("verify " + Path("publisher.pub") + " " + Path("b.zip"));
  // The option applied to that one pack call. verify still ends with 1 and names what sign would
  // refuse.
  EXPECT_EQ(reported.exit_code, 1) << reported.output;
  EXPECT_NE(reported.output.find("Refused by sign: "), std::string::npos) << reported.output;
}

// Packages the updater takes but that go wrong in some installations: named, and signed.
TEST_F(KelvorSignTest, SignWarnsOfEntriesThatGoWrongInSomeInstallations) {
  // One folder name of 200 characters, the length the expected warning states.
  const std::string long_folder(200, 'd');
  ZipInPlace(package_, {{"kelvor.exe", "product"},
                        {"sys.ini", "[system]\n"},
                        {"Data/a.txt", "a"},
                        {"data/a.txt", "b"},
                        {long_folder + "/f", "f"}});
  const CommandResult result = Run("sign " + Path("publisher") + " " + Path("kelvor.zip"));
  // All of these are warnings only, so the package is signed nonetheless.
  EXPECT_EQ(result.exit_code, 0) << result.output;
  // For the two names that differ in case, only the end of the message is compared, so it does not
  // matter which of Data/a.txt and data/a.txt is named last.
  for (const std::string& warning : std::vector<std::string>{
           "entry \"sys.ini\" replaces each installation's own settings", "a.txt\" differ only in case",
           "entry \"" + long_folder + "/f\" has a folder path of 200 characters"}) {
    EXPECT_NE(result.output.find(warning), std::string::npos) << result.output;
  }
}

// A NAME.pub saved with Windows line breaks is read as the build's key file reads it.
TEST_F(KelvorSignTest, VerifyReadsAPublicKeyWithWindowsLineBreaks) {
  ASSERT_EQ(Run("sign " + Path("publisher") + " " + Path("kelvor.zip")).exit_code, 0) << outputs_;
  std::string key = ReadText(dir_.path() / "publisher.pub");
  // The file ends in a line feed, so inserting before the last character makes the ending CR LF:
  // 45 bytes become 46.
  key.insert(key.size() - 1, "\r");
  testing_support::WriteFileText(dir_.path() / "crlf.pub", key);
  const CommandResult result = Run("verify " + Path("crlf.pub") + " " + Path("kelvor.zip"));
  EXPECT_EQ(result.exit_code, 0) << result.output;
}

TEST_F(KelvorSignTest, HelpGoesToStandardOutput) {
  // Standard error is thrown away, so the usage text can only be found if it went to standard
  // output.
  const CommandResult result =
      testing_support::RunCommand(ShellQuote(KELVOR_SIGN_BINARY) + " --help 2>/dev/null");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.output.find("usage: kelvor-sign"), std::string::npos) << result.output;
}

// Wrong usage ends with 2, apart from the 1 of a refusal, so a script can tell a bad call from a
// bad package.
TEST_F(KelvorSignTest, WrongUsageShowsHowToCallIt) {
  // Among these, "sign --release a b" takes a as the number, 12x has a trailing letter, 007
  // leading zeros and -1 a sign. The two release options exclude each other, verify takes no
  // --release, pack needs a key as its third operand, and --help stands alone.
  for (const char* arguments : {"", "sign ", "keygen a b", "verify x", "frobnicate x y", "sign --release a b",
                                "sign --release 12x a b", "sign --release 007 a b", "sign --release -1 a b",
                                "sign --no-release a", "sign --release 1 --no-release a b",
                                "verify --release 1 a b", "pack a b", "sign --frobnicate a b", "--help x"}) {
    SCOPED_TRACE(arguments);
    const CommandResult result = Run(arguments);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.output.find("usage: kelvor-sign"), std::string::npos) << result.output;
  }
}

}  // namespace
