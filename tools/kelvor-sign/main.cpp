// kelvor-sign: keygen NAME | sign [--release N | --no-release] NAME PACKAGE | verify NAME.pub PACKAGE.
// Exit codes: 0 done (verify: the signature holds), 1 refused or failed, 2 wrong usage.
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/kelvor-sign/key_files.h"
#include "tools/kelvor-sign/package_file.h"
#include "tools/kelvor-sign/package_signer.h"
#include "update/exceptions.h"
#include "update/signature/release_number.h"

namespace {

constexpr char kUsage[] =
    "usage: kelvor-sign keygen NAME             write a new private key to NAME, its public key to NAME.pub\n"
    "       kelvor-sign sign [--release N] NAME PACKAGE\n"
    "                                           add or replace PACKAGE's signature, in place, with the\n"
    "                                           release number N (default: the UTC date and time as\n"
    "                                           YYYYMMDDHHMM); updaters refuse a lower number than the\n"
    "                                           installed one\n"
    "       kelvor-sign sign --no-release NAME PACKAGE\n"
    "                                           the same without a number, for updaters built before it\n"
    "       kelvor-sign verify NAME.pub PACKAGE check PACKAGE's signature, print its release number\n";

// What a person expects of a number that grows with each release without keeping count: the time
// of signing, in UTC so that publishers in several time zones agree.
std::uint64_t CurrentDateTimeNumber() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  char text[32];
  if (::gmtime_r(&now, &utc) == nullptr || std::strftime(text, sizeof text, "%Y%m%d%H%M", &utc) == 0) {
    throw update::Exception("Cannot read the clock for the release number; give one with --release");
  }
  return update::ParseReleaseNumber(text).value_or(0);
}

std::string ReleaseText(const std::optional<std::uint64_t>& release) {
  return release ? "release " + std::to_string(*release)
                 : "without a release number (the first signature version)";
}

int Keygen(const std::string& name) {
  const std::string public_key = kelvor_sign::WriteNewKeyPair(name);
  std::cout << "Wrote the private key to " << kelvor_sign::QuotedPath(name)
            << " (keep it secret, outside the project) and the public key to "
            << kelvor_sign::QuotedPath(kelvor_sign::PublicKeyFile(name)) << ".\n"
            << "Build the updater with -DUPDATER_PUBLISHER_KEY=" << public_key << "\n";
  return 0;
}

int Sign(const std::string& key_file, const std::string& package_file,
         const std::optional<std::uint64_t>& release) {
  const kelvor_sign::SigningKey key = kelvor_sign::ReadSigningKey(key_file);
  const std::vector<std::uint8_t> package = kelvor_sign::ReadWholeFile(package_file);
  kelvor_sign::ReplaceFileContents(package_file,
                                   kelvor_sign::SignPackage(package, key, package_file, release));
  std::cout << "Signed " << kelvor_sign::QuotedPath(package_file) << ", " << ReleaseText(release) << ".\n";
  return 0;
}

int Verify(const std::string& public_key_file, const std::string& package_file) {
  const kelvor_sign::PublicKeyBytes public_key = kelvor_sign::ReadPublicKey(public_key_file);
  const auto release =
      kelvor_sign::VerifyPackage(kelvor_sign::ReadWholeFile(package_file), public_key, package_file);
  std::cout << kelvor_sign::QuotedPath(package_file) << " is signed by this key, " << ReleaseText(release)
            << ".\n";
  return 0;
}

// sign's arguments after the command: an option, then NAME and PACKAGE.
int SignCommand(const std::vector<std::string>& args) {
  // An option without its operands, or one misspelt, is no key file.
  if (args.size() == 3 && !args[1].starts_with("--")) return Sign(args[1], args[2], CurrentDateTimeNumber());
  if (args.size() == 4 && args[1] == "--no-release") return Sign(args[2], args[3], std::nullopt);
  if (args.size() == 5 && args[1] == "--release") {
    const auto release = update::ParseReleaseNumber(args[2]);
    if (!release) {
      std::cerr << "kelvor-sign: --release takes a whole number from 0 to 18446744073709551615 in decimal, "
                   "without leading zeros, not \""
                << args[2] << "\"\n"
                << kUsage;
      return 2;
    }
    return Sign(args[3], args[4], *release);
  }
  std::cerr << kUsage;
  return 2;
}

int Run(const std::vector<std::string>& args) {
  const std::string command = args.empty() ? "" : args[0];
  if (command == "keygen" && args.size() == 2) return Keygen(args[1]);
  if (command == "sign") return SignCommand(args);
  if (command == "verify" && args.size() == 3) return Verify(args[1], args[2]);
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const update::Exception& failure) {
    std::cerr << "kelvor-sign: " << failure.Message() << "\n";
  } catch (const std::exception& failure) {
    std::cerr << "kelvor-sign: " << failure.what() << "\n";
  }
  return 1;
}
