// Signing in the tool's library: key files written before stay usable, signing is repeatable and
// replaces rather than stacks, and a signed package still opens with every ZIP tool.
#include "tools/kelvor-sign/package_signer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/file_bytes.h"
#include "tests/support/info_zip.h"
#include "tests/support/temp_dir.h"
#include "tools/kelvor-sign/key_files.h"
#include "tools/kelvor-sign/signing_key.h"
#include "update/signature/base64.h"
#include "update/exceptions.h"
#include "update/signature/package_signature.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kelvor_sign::SigningKey;

// Exercises signing from both sides: packages are signed with the tool's own calls, then read back
// by the tool's verifier, by the updater's check or by unzip. Tests that compare whole files need
// the stored key and packages, because a signature can only be predicted for a fixed key. The
// others build a small archive in a temporary directory and generate keys, so they compare one
// signing result with another.
std::string Fixture(const std::string& name) {
  return std::string(TESTS_SOURCE_DIR) + "/data/signing/" + name;
}

// Each check gets a stream of its own, so none depends on where an earlier one stopped reading.
// Nothing here moves the stream back to its start after the write.
update::TMemoryStream Stream(const Bytes& bytes) {
  update::TMemoryStream stream;
  stream.Write(bytes.data(), bytes.size());
  return stream;
}

// Asks the updater's check, not the tool's verifier, and hands it the public key as Base64 text.
// Only update::Exception counts as a refusal; anything else thrown escapes and fails the test, so
// a crash of another kind can't pass for a rejected signature.
bool Accepted(const Bytes& package, const SigningKey& key) {
  try {
    update::CheckPackageSignature(Stream(package), update::Base64Encode(key.PublicKey()));
    return true;
  } catch (const update::Exception&) {
    return false;
  }
}

TEST(PackageSignerTest, KeyFileWrittenEarlierSignsExactlyAsBefore) {
  // Ed25519 signatures are deterministic: the same key and package give the same bytes, whichever
  // library computes them.
  const SigningKey key = kelvor_sign::ReadSigningKey(Fixture("publisher"));
  EXPECT_EQ(key.PublicKey(), kelvor_sign::ReadPublicKey(Fixture("publisher.pub")));
  const Bytes package = testing_support::ReadFileBytes(Fixture("unsigned.zip"));
  // Comparing the whole file pins where and how the signature is stored as well as its bytes.
  EXPECT_EQ(kelvor_sign::SignPackage(package, key, "unsigned.zip"),
            testing_support::ReadFileBytes(Fixture("signed.zip")));
  EXPECT_EQ(SigningKey::FromPem(key.ToPem(), "again").PublicKey(), key.PublicKey());
}

TEST(PackageSignerTest, SignsALongMessageAsOtherImplementationsDo) {
  // 200,000 bytes, past the 64 KiB a libgcrypt S-expression atom holds; signature made by OpenSSL 3.
  std::vector<std::uint8_t> message(200000);
  // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256
  // is 1792 + 1, which is 1 after the cast. The expected signature below belongs to exactly these
  // bytes, so changing the formula invalidates it.
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  const auto signature = kelvor_sign::ReadSigningKey(Fixture("publisher")).Sign(message);
  EXPECT_EQ(update::Base64Encode(signature),
            "HKRNo1w9xNe1XzlHREFYZBUlEIRb0pAphxt7NLxDIvQd7G+IgjQhCy6/u9F9LyXhl/3gXM03dlyZvFXu1R+wDw==");
}

TEST(PackageSignerTest, SigningAgainReplacesTheSignature) {
  testing_support::TempDir dir;
  const Bytes package = testing_support::ReadFileBytes(testing_support::InfoZip(
      dir.path(), "kelvor.zip", {{"kelvor.exe", "#!/bin/sh\necho product\n"}, {"bin/tool.dll", "tool"}}));
  const SigningKey key = SigningKey::Generate();
  const Bytes signed_package = kelvor_sign::SignPackage(package, key, "kelvor.zip");
  EXPECT_TRUE(Accepted(signed_package, key));
  // Equality needs both properties at once: the old signature must be taken off before signing,
  // and the same key must then produce the same bytes.
  EXPECT_EQ(kelvor_sign::SignPackage(signed_package, key, "kelvor.zip"), signed_package);

  const SigningKey new_key = SigningKey::Generate();
  // Guards the last expectation: with two equal keys, a refusal of the old one could never happen.
  EXPECT_NE(new_key.PublicKey(), key.PublicKey());
  const Bytes re_signed = kelvor_sign::SignPackage(signed_package, new_key, "kelvor.zip");
  // A signature has a fixed length, so replacing one keeps the size, while a second one added
  // beside the first would make the file grow.
  EXPECT_EQ(re_signed.size(), signed_package.size());
  EXPECT_TRUE(Accepted(re_signed, new_key));
  EXPECT_FALSE(Accepted(re_signed, key));
}

// The release number goes under the signature and comes back out of it, from 0 to the largest;
// signing again replaces the number (and the version), and a number changed afterwards voids it.
TEST(PackageSignerTest, TheReleaseNumberRoundTripsAndAChangedNumberIsRefused) {
  const SigningKey key = kelvor_sign::ReadSigningKey(Fixture("publisher"));
  const kelvor_sign::PublicKeyBytes public_key = key.PublicKey();
  const Bytes package = testing_support::ReadFileBytes(Fixture("unsigned.zip"));
  EXPECT_EQ(kelvor_sign::SignPackage(package, key, "unsigned.zip", 5),
            testing_support::ReadFileBytes(Fixture("release-5.zip")));
  // The middle value no longer fits in 32 bits and the last needs all 64, so a narrower type
  // anywhere on the way would show.
  for (const std::uint64_t release : {std::uint64_t{0}, std::uint64_t{202612172356}, UINT64_MAX}) {
    SCOPED_TRACE(release);
    const Bytes signed_package = kelvor_sign::SignPackage(package, key, "kelvor.zip", release);
    EXPECT_EQ(kelvor_sign::VerifyPackage(signed_package, public_key, "kelvor.zip"), release);
    // The updater reads the number with separate code from the tool's, and both must agree.
    EXPECT_EQ(update::CheckPackageSignature(Stream(signed_package), update::Base64Encode(public_key)),
              release);

    const Bytes re_signed = kelvor_sign::SignPackage(signed_package, key, "kelvor.zip", 42);
    EXPECT_EQ(kelvor_sign::VerifyPackage(re_signed, public_key, "kelvor.zip"), 42u);
    // Signing without a number drops the earlier one. The result equals signed.zip although that
    // was signed under another name, so the name argument must not affect the bytes.
    const Bytes first_version = kelvor_sign::SignPackage(signed_package, key, "kelvor.zip");
    EXPECT_EQ(first_version, testing_support::ReadFileBytes(Fixture("signed.zip")));

    // The last digit, just before ":" and the 88 characters of the signature.
    Bytes changed = signed_package;
    std::uint8_t& digit = changed[changed.size() - 90];
    // The replacement stays a decimal digit, so the number remains well formed and only its value
    // differs: 0 becomes 1, and 202612172356 becomes 202612172355. Plain subtraction would turn
    // '0' into '/'.
    digit = static_cast<std::uint8_t>(digit == '0' ? '1' : digit - 1);
    EXPECT_THROW(kelvor_sign::VerifyPackage(changed, public_key, "kelvor.zip"), update::Exception);
    EXPECT_FALSE(Accepted(changed, key));
  }
}

TEST(PackageSignerTest, SignedPackageStillOpensWithInfoZip) {
  testing_support::TempDir dir;
  const Bytes package = testing_support::ReadFileBytes(testing_support::InfoZip(
      dir.path(), "kelvor.zip", {{"kelvor.exe", "product"}, {"bin/tool.dll", std::string(3000, 'x')}}));
  testing_support::WriteFileBytes(dir.path() / "signed.zip",
                                  kelvor_sign::SignPackage(package, SigningKey::Generate(), "kelvor.zip"));
  const std::string file = testing_support::ShellQuote((dir.path() / "signed.zip").string());
  // unzip returns 1 for mere warnings, such as stray bytes after the archive, so requiring 0 also
  // covers the archive's structure.
  const auto test = testing_support::RunCommand("unzip -t " + file);
  EXPECT_EQ(test.exit_code, 0) << test.output;
  // unzip prints the archive comment while testing, which is how the signature's prefix comes to
  // be in this output.
  EXPECT_NE(test.output.find("kelvor-sig-v1:"), std::string::npos) << test.output;
  const auto extract = testing_support::RunCommand("unzip -q -p " + file + " bin/tool.dll");
  EXPECT_EQ(extract.output, std::string(3000, 'x'));
}

}  // namespace
