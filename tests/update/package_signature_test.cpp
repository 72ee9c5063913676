// The publisher signature check on a downloaded package: what it accepts and what it refuses.
#include "update/package_signature.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/file_bytes.h"
#include "tests/support/info_zip.h"
#include "tests/support/temp_dir.h"
#include "tools/kelvor-sign/package_signer.h"
#include "tools/kelvor-sign/signing_key.h"
#include "update/base64.h"
#include "update/build_config.h"
#include "update/exceptions.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kelvor_sign::SigningKey;
using testing_support::TempDir;

// The position is left at the end, as after a download, so the check receives the stream in that
// state. An empty package gives a stream of size 0.
update::TMemoryStream Stream(const Bytes& bytes) {
  update::TMemoryStream stream;
  stream.Write(bytes.data(), bytes.size());
  return stream;
}

// Returns normally when the package is accepted and throws when it is refused; the helpers and
// tests below tell the two apart by that alone.
void Check(const Bytes& package, const std::string& public_key) {
  update::CheckPackageSignature(Stream(package), public_key);
}

// Every refusal must carry the same message, whatever the cause. An exception of another type is
// not caught here and fails the test, so a decoding error may not leak out in its own form.
void ExpectRefused(const Bytes& package, const std::string& public_key) {
  try {
    Check(package, public_key);
    ADD_FAILURE() << "accepted";
  } catch (const update::Exception& failure) {
    EXPECT_EQ(failure.Message(), update::kUnsignedPackageMessage);
  }
}

std::string PublicKeyText(const SigningKey& key) { return update::Base64Encode(key.PublicKey()); }

Bytes Sign(const Bytes& package, const SigningKey& key) {
  return kelvor_sign::SignPackage(package, key, "kelvor.zip");
}

// Built anew for each test, with a new key each time, so no test depends on a fixed signature or
// on changes made by another.
class PackageSignatureTest : public ::testing::Test {
 protected:
  // The package is a real archive made by the zip tool, not hand-built bytes, so the signature is
  // attached to what ordinary tools write.
  PackageSignatureTest()
      : unsigned_package_(testing_support::ReadFileBytes(testing_support::InfoZip(
            dir_.path(), "kelvor.zip",
            {{"kelvor.exe", "#!/bin/sh\necho product\n"}, {"bin/tool.dll", std::string(3000, 'x')}}))),
        signed_package_(Sign(unsigned_package_, key_)),
        public_key_(PublicKeyText(key_)) {}

  // Members are initialised in this order, whatever the constructor's list says: the folder must
  // exist before the archive is made in it, and the key before it signs or is turned into text.
  TempDir dir_;
  SigningKey key_ = SigningKey::Generate();
  Bytes unsigned_package_;
  Bytes signed_package_;
  std::string public_key_;
};

// The equality below also needs signing to be repeatable: the same key and package must give the
// same bytes.
TEST_F(PackageSignatureTest, SignedPackageIsTakenWithItsPublisherKey) {
  EXPECT_NO_THROW(Check(signed_package_, public_key_));
  // Re-signing replaces the signature rather than stacking a second one.
  EXPECT_EQ(Sign(signed_package_, key_), signed_package_);
  // Signs a package that already carries the old key's signature; the new key accepting it shows
  // that the old one does not get in the way.
  const SigningKey new_key = SigningKey::Generate();
  EXPECT_NO_THROW(Check(Sign(signed_package_, new_key), PublicKeyText(new_key)));
}

TEST_F(PackageSignatureTest, WithoutAKeyEveryPackageIsTakenAsBefore) {
  // Even an empty download and the start of a web page pass, so here the archive's form is not
  // examined either.
  for (const Bytes& package : {unsigned_package_, signed_package_, Bytes{}, Bytes{'<', 'h', 't', 'm', 'l'}}) {
    EXPECT_NO_THROW(Check(package, ""));
  }
  // The one-argument check uses this build's key: none unless UPDATER_PUBLISHER_KEY was given.
  const auto built_in_check = [&] { update::CheckPackageSignature(Stream(unsigned_package_)); };
  if (std::string_view(update::build::kPublisherKey).empty()) {
    EXPECT_NO_THROW(built_in_check());
  } else {
    // An unsigned package is refused whichever key was built in, so the test need not know the
    // key.
    EXPECT_THROW(built_in_check(), update::Exception);
  }
}

TEST_F(PackageSignatureTest, PackagesItsPublisherDidNotSignAreRefused) {
  const std::string comment_tag = "kelvor-sig-v1:";
  struct Case {
    const char* name;
    // A function, so that each package is built inside the loop under its own trace.
    std::function<Bytes()> package;
  };
  const std::vector<Case> cases = {
      {"unsigned", [&] { return unsigned_package_; }},
      {"signed by another key", [&] { return Sign(unsigned_package_, SigningKey::Generate()); }},
      {"empty download", [] { return Bytes{}; }},
      {"a web page", [] { return Bytes{'<', 'h', 't', 'm', 'l', '>'}; }},
      {"signature cut short", [&] { return Bytes(signed_package_.begin(), signed_package_.end() - 1); }},
      {"signature cut short, comment length to match",
       [&] {
         // Removing 4 characters keeps the base64 in whole groups, 88 becoming 84, and the lowered
         // length, 98, matches what is left. The archive is then well formed and only the
         // signature is short. The length field starts at 98 + 2 = 100 bytes from the end.
         Bytes package(signed_package_.begin(), signed_package_.end() - 4);
         package[package.size() - 100] -= 4;  // low byte of the 102-byte comment length
         return package;
       }},
      {"bytes appended after the comment",
       [&] {
         // The comment length still says 102, so the comment no longer ends where the file does.
         Bytes package = signed_package_;
         package.push_back('\n');
         return package;
       }},
      {"signature comment replaced by a plain one",
       [&] {
         Bytes package = signed_package_;
         // 102 is the 14-character tag plus 88 characters of base64. Replacing all of them keeps
         // the length field right, so only the missing signature can cause the refusal.
         std::fill(package.end() - 102, package.end(), 'a');
         return package;
       }},
      {"another version tag",
       [&] {
         // The tag has 14 characters, so index 14 - 2 = 12 is the version digit just before the
         // colon.
         Bytes package = signed_package_;
         package[package.size() - 102 + comment_tag.size() - 2] = '2';
         return package;
       }},
      {"base64 with spare bits set",
       [&] {
         // The last character before "==" carries 4 unused bits; another spelling of the same bytes.
         Bytes package = signed_package_;
         std::uint8_t& last = package[package.size() - 3];
         // With four spare bits at zero the character can only be A, Q, g or w; w takes the last
         // branch. Each is swapped for its neighbour, which differs in a spare bit alone, so a
         // lenient decoder would see the same signature and accept it.
         last = static_cast<std::uint8_t>(last == 'A' ? 'B' : last == 'Q' ? 'R' : last == 'g' ? 'h' : 'x');
         return package;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c.package(), public_key_);
  }
}

TEST_F(PackageSignatureTest, AnyChangedByteIsRefused) {
  // Every byte: the signed range, the comment length and the signature comment itself.
  for (std::size_t i = 0; i < signed_package_.size(); ++i) {
    SCOPED_TRACE("byte " + std::to_string(i) + " of " + std::to_string(signed_package_.size()));
    // A fresh copy each round, so exactly one byte differs from the signed package.
    Bytes package = signed_package_;
    package[i] ^= 0x01;
    ExpectRefused(package, public_key_);
  }
}

TEST_F(PackageSignatureTest, KeyThatDoesNotDecodeRefusesEveryPackage) {
  const std::string good = public_key_;
  // A wrong alphabet, a missing last character and white space at either end are all refused, not
  // repaired. The last two are proper base64 but decode to 31 and 33 bytes, either side of the 32
  // a key has.
  for (const std::string& key : {std::string("not a key"), good.substr(0, 43), good + "\n", " " + good,
                                 update::Base64Encode(Bytes(31, 7)), update::Base64Encode(Bytes(33, 7))}) {
    SCOPED_TRACE(key);
    ExpectRefused(signed_package_, key);
  }
}

TEST_F(PackageSignatureTest, SignedPackageStillOpensWithInfoZip) {
  testing_support::WriteFileBytes(dir_.path() / "signed.zip", signed_package_);
  const auto test = testing_support::RunCommand(
      "unzip -t " + testing_support::ShellQuote((dir_.path() / "signed.zip").string()));
  EXPECT_EQ(test.exit_code, 0) << test.output;
  // unzip prints the archive comment while testing, so finding the tag shows that it reads the
  // signature as a comment and not as stray data.
  EXPECT_NE(test.output.find("kelvor-sig-v1:"), std::string::npos) << test.output;
  const auto extract = testing_support::RunCommand(
      "unzip -q -p " + testing_support::ShellQuote((dir_.path() / "signed.zip").string()) + " bin/tool.dll");
  EXPECT_EQ(extract.output, std::string(3000, 'x'));
}

}  // namespace
