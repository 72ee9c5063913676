// The publisher signature check on a downloaded package: what it accepts and what it refuses.
// The packages and keys are fixtures written by kelvor-sign (tests/data/signing), so every package
// and key file already out there must keep passing this test; it needs no signer and no shell.
#include "update/signature/package_signature.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "update/build_config.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/signature/base64.h"
#include "update/signature/ed25519.h"
#include "update/signature/publisher_keys.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Fixture(const std::string& name) {
  return testing_support::ReadFileBytes(std::string(TESTS_SOURCE_DIR) + "/data/signing/" + name);
}

std::string PublicKeyText(const std::string& name = "publisher.pub") {
  const Bytes pub = Fixture(name);
  return std::string(pub.begin(), pub.end() - 1);  // one line
}

Bytes Hex(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

update::TMemoryStream Stream(const Bytes& bytes) {
  update::TMemoryStream stream;
  stream.Write(bytes.data(), bytes.size());
  return stream;
}

std::optional<std::uint64_t> Check(const Bytes& package, const std::string& public_key) {
  return update::CheckPackageSignature(Stream(package), public_key);
}

void ExpectRefused(const Bytes& package, const std::string& public_key) {
  try {
    Check(package, public_key);
    ADD_FAILURE() << "accepted";
  } catch (const update::Exception& failure) {
    EXPECT_EQ(failure.Message(), update::kUnsignedPackageMessage);
  }
}

class PackageSignatureTest : public ::testing::Test {
 protected:
  Bytes unsigned_package_ = Fixture("unsigned.zip");
  Bytes signed_package_ = Fixture("signed.zip");
  // The same archive signed with the release number 5 (kelvor-sign sign --release 5).
  Bytes release_package_ = Fixture("release-5.zip");
  std::string public_key_ = PublicKeyText();
};

TEST_F(PackageSignatureTest, PackageSignedByTheToolIsTakenWithItsPublisherKey) {
  EXPECT_NO_THROW(Check(signed_package_, public_key_));
}

TEST_F(PackageSignatureTest, TheReleaseNumberUnderTheSignatureIsReadAndTheFirstVersionHasNone) {
  EXPECT_EQ(Check(release_package_, public_key_), 5u);
  EXPECT_EQ(Check(Fixture("release-6.zip"), public_key_), 6u);
  EXPECT_EQ(Check(signed_package_, public_key_), std::nullopt);
}

// A build carries the old key and the new one while the publisher changes keys: a package signed by
// either is taken, one signed by neither is not.
TEST_F(PackageSignatureTest, APackageSignedByTheSecondOfTwoKeysIsTaken) {
  const Bytes by_second_key = Fixture("second-key.zip");  // --release 7, signed with "second"
  const std::string second_key = PublicKeyText("second.pub");
  const std::string both = public_key_ + " " + second_key;
  EXPECT_EQ(Check(by_second_key, both), 7u);
  EXPECT_EQ(Check(release_package_, both), 5u);
  EXPECT_EQ(Check(by_second_key, second_key + " " + public_key_), 7u);
  ExpectRefused(by_second_key, public_key_);
  ExpectRefused(release_package_, second_key);
  ExpectRefused(unsigned_package_, both);
}

TEST_F(PackageSignatureTest, WithoutAKeyEveryPackageIsTakenAsBefore) {
  for (const Bytes& package : {unsigned_package_, signed_package_, Bytes{}, Bytes{'<', 'h', 't', 'm', 'l'}}) {
    EXPECT_NO_THROW(Check(package, ""));
  }
  // The one-argument check uses this build's key: none unless UPDATER_PUBLISHER_KEY was given.
  const auto built_in_check = [&] { update::CheckPackageSignature(Stream(unsigned_package_)); };
  if (std::string_view(update::build::kPublisherKey).empty()) {
    EXPECT_NO_THROW(built_in_check());
  } else {
    EXPECT_THROW(built_in_check(), update::Exception);
    // A build made with the fixture key takes the fixture package.
    if (public_key_ == update::build::kPublisherKey) {
      EXPECT_NO_THROW(update::CheckPackageSignature(Stream(signed_package_)));
    }
  }
}

TEST_F(PackageSignatureTest, PackagesItsPublisherDidNotSignAreRefused) {
  const std::string comment_tag = "kelvor-sig-v1:";
  struct Case {
    const char* name;
    std::function<Bytes()> package;
  };
  const std::vector<Case> cases = {
      {"unsigned", [&] { return unsigned_package_; }},
      {"empty download", [] { return Bytes{}; }},
      {"a web page", [] { return Bytes{'<', 'h', 't', 'm', 'l', '>'}; }},
      {"signature cut short", [&] { return Bytes(signed_package_.begin(), signed_package_.end() - 1); }},
      {"signature cut short, comment length to match",
       [&] {
         Bytes package(signed_package_.begin(), signed_package_.end() - 4);
         package[package.size() - 100] -= 4;  // low byte of the 102-byte comment length
         return package;
       }},
      {"bytes appended after the comment",
       [&] {
         Bytes package = signed_package_;
         package.push_back('\n');
         return package;
       }},
      {"signature comment replaced by a plain one",
       [&] {
         Bytes package = signed_package_;
         std::fill(package.end() - 102, package.end(), 'a');
         return package;
       }},
      {"another version tag",
       [&] {
         Bytes package = signed_package_;
         package[package.size() - 102 + comment_tag.size() - 2] = '2';
         return package;
       }},
      {"release number changed",
       [&] {
         Bytes package = release_package_;
         package[package.size() - 90] = '6';  // "kelvor-sig-v2:5:" followed by 88 characters
         return package;
       }},
      {"second version's signature under the first version's tag",
       [&] {
         Bytes package = release_package_;
         package[package.size() - 92] = '1';
         return package;
       }},
      {"base64 with spare bits set",
       [&] {
         // The last character before "==" carries 4 unused bits; another spelling of the same bytes.
         Bytes package = signed_package_;
         std::uint8_t& last = package[package.size() - 3];
         last = static_cast<std::uint8_t>(last == 'A' ? 'B' : last == 'Q' ? 'R' : last == 'g' ? 'h' : 'x');
         return package;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c.package(), public_key_);
  }
  SCOPED_TRACE("signed by another key");
  ExpectRefused(
      signed_package_,
      update::Base64Encode(Hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")));
}

TEST_F(PackageSignatureTest, AnyChangedByteIsRefused) {
  // Every byte: the signed range, the comment length and the signature comment itself, the release
  // number included.
  for (const Bytes& original : {signed_package_, release_package_}) {
    for (std::size_t i = 0; i < original.size(); ++i) {
      SCOPED_TRACE("byte " + std::to_string(i) + " of " + std::to_string(original.size()));
      Bytes package = original;
      package[i] ^= 0x01;
      ExpectRefused(package, public_key_);
    }
  }
}

// Texts that name no usable key: the build refuses them, and at run time each is left out alone.
std::vector<std::string> KeysThatDoNotDecode(const std::string& good) {
  std::string spare_bits_set = good;
  spare_bits_set[42] = static_cast<char>(spare_bits_set[42] + 1);  // "U" to "V": another spelling
  return {"not-a-key", good.substr(0, 43), good + "\n", spare_bits_set, update::Base64Encode(Bytes(31, 7)),
          update::Base64Encode(Bytes(33, 7)),
          // y = 2^254 + 2 names no point of the curve.
          "AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAEA="};
}

TEST_F(PackageSignatureTest, KeyThatDoesNotDecodeLeavesTheOthersInForce) {
  for (const std::string& bad : KeysThatDoNotDecode(public_key_)) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Check(release_package_, bad + " " + public_key_), 5u);
    EXPECT_EQ(Check(release_package_, public_key_ + " " + bad), 5u);
    ExpectRefused(release_package_, bad);
  }
  // Blanks between keys name no key either.
  EXPECT_EQ(Check(release_package_, " " + public_key_ + "  " + public_key_ + " "), 5u);
}

TEST(PublisherKeyTest, SaysWhyATextNamesNoKey) {
  const std::string good = PublicKeyText();
  EXPECT_TRUE(update::DecodePublisherKey(good).key);
  const auto fault = [](const std::string& text) {
    return std::string(update::DecodePublisherKey(text).fault);
  };
  const std::vector<std::string> bad = KeysThatDoNotDecode(good);
  EXPECT_EQ(fault(bad[3]), "is not canonical base64");
  EXPECT_EQ(fault(bad[4]), "does not decode to 32 bytes");
  EXPECT_EQ(fault(bad[6]), "is not a point on the Ed25519 curve");
}

// Known answers for the verifier itself (RFC 8032, section 7.1, tests 1 to 3), and the spellings of
// a signature or key it must not take.
TEST(Ed25519Test, VerifiesTheRfcVectorsAndNothingElse) {
  struct Vector {
    const char* public_key;
    const char* message;
    const char* signature;
  };
  const Vector vectors[] = {
      {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46b"
       "d25bf5f0595bbe24655141438e7a100b"},
      {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c"
       "387b2eaeb4302aeeb00d291612bb0c00"},
      {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc659"
       "4a7c15e9716ed28dc027beceea1ec40a"},
  };
  const auto verify = [](const Bytes& key, const Bytes& message, const Bytes& signature) {
    return update::Ed25519Verify(
        std::span<const std::uint8_t, update::kEd25519PublicKeySize>(key.data(), 32), message,
        std::span<const std::uint8_t, update::kEd25519SignatureSize>(signature.data(), 64));
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.public_key);
    const Bytes key = Hex(v.public_key), message = Hex(v.message), signature = Hex(v.signature);
    EXPECT_TRUE(verify(key, message, signature));

    Bytes longer = message;
    longer.push_back(0);
    EXPECT_FALSE(verify(key, longer, signature));
    for (const std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{63}}) {
      Bytes changed = signature;
      changed[at] ^= 0x01;
      EXPECT_FALSE(verify(key, message, changed)) << "signature byte " << at;
    }
    // S + L: the same signature in a spelling RFC 8032 refuses (S must be below the group order L).
    Bytes malleable = signature;
    const Bytes order = Hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
      const unsigned sum = malleable[32 + i] + order[i] + carry;
      malleable[32 + i] = static_cast<std::uint8_t>(sum);
      carry = sum >> 8;
    }
    EXPECT_FALSE(verify(key, message, malleable));
    // Keys that are no public key: not a point of the curve (y = 2 and a large y), y of 1 written as
    // y + p, and points with a short coordinate (y, or x = 0), on which libgcrypt would end the process.
    for (const char* bad_key : {"0200000000000000000000000000000000000000000000000000000000000000",
                                "0200000000000000000000000000000000000000000000000000000000000040",
                                "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
                                "0000000000000000000000000000000000000000000000000000000000000000",
                                "0100000000000000000000000000000000000000000000000000000000000000",
                                "ffffffffffffffffffffffffffffffffffffffffffffffff0000000000000080",
                                "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"}) {
      EXPECT_FALSE(verify(Hex(bad_key), message, signature)) << bad_key;
    }
  }
}

// Packages run to megabytes, far past the 64 KiB a libgcrypt S-expression atom holds: a 200,000-byte
// message with its signature by the fixture key, made by another Ed25519 implementation (OpenSSL 3).
TEST(Ed25519Test, VerifiesAMessageLongerThanLibgcryptExpressionsHold) {
  Bytes message(200000);
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  const Bytes signature =
      Hex("1ca44da35c3dc4d7b55f394744415864152510845bd29029871b7b34bc4322f41dec6f888234210b2ebfbbd17d2f25e197"
          "fde05c"
          "cd37765c99bc55eed51fb00f");
  const auto key = update::Base64Decode(PublicKeyText());
  ASSERT_TRUE(key);
  const auto verify = [&](const Bytes& m) {
    return update::Ed25519Verify(std::span<const std::uint8_t, 32>(key->data(), 32), m,
                                 std::span<const std::uint8_t, 64>(signature.data(), 64));
  };
  EXPECT_TRUE(verify(message));
  message[70000] ^= 0x01;  // past the first 64 KiB
  EXPECT_FALSE(verify(message));
}

}  // namespace
