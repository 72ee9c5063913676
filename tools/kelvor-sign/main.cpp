// kelvor-sign: keygen NAME | sign NAME PACKAGE | verify NAME.pub PACKAGE.
// Exit codes: 0 done (verify: the signature holds), 1 refused or failed, 2 wrong usage.
#include <iostream>
#include <string>
#include <vector>

#include "tools/kelvor-sign/key_files.h"
#include "tools/kelvor-sign/package_file.h"
#include "tools/kelvor-sign/package_signer.h"
#include "update/exceptions.h"

namespace {

constexpr char kUsage[] =
    "usage: kelvor-sign keygen NAME             write a new private key to NAME, its public key to NAME.pub\n"
    "       kelvor-sign sign NAME PACKAGE       add or replace PACKAGE's signature, in place\n"
    "       kelvor-sign verify NAME.pub PACKAGE check PACKAGE's signature\n";

int Keygen(const std::string& name) {
  const std::string public_key = kelvor_sign::WriteNewKeyPair(name);
  std::cout << "Wrote the private key to " << kelvor_sign::QuotedPath(name)
            << " (keep it secret, outside the project) and the public key to "
            << kelvor_sign::QuotedPath(kelvor_sign::PublicKeyFile(name)) << ".\n"
            << "Build the updater with -DUPDATER_PUBLISHER_KEY=" << public_key << "\n";
  return 0;
}

int Sign(const std::string& key_file, const std::string& package_file) {
  const kelvor_sign::SigningKey key = kelvor_sign::ReadSigningKey(key_file);
  const std::vector<std::uint8_t> package = kelvor_sign::ReadWholeFile(package_file);
  kelvor_sign::ReplaceFileContents(package_file, kelvor_sign::SignPackage(package, key, package_file));
  std::cout << "Signed " << kelvor_sign::QuotedPath(package_file) << ".\n";
  return 0;
}

int Verify(const std::string& public_key_file, const std::string& package_file) {
  const kelvor_sign::PublicKeyBytes public_key = kelvor_sign::ReadPublicKey(public_key_file);
  kelvor_sign::VerifyPackage(kelvor_sign::ReadWholeFile(package_file), public_key, package_file);
  std::cout << kelvor_sign::QuotedPath(package_file) << " is signed by this key.\n";
  return 0;
}

int Run(const std::vector<std::string>& args) {
  const std::string command = args.empty() ? "" : args[0];
  if (command == "keygen" && args.size() == 2) return Keygen(args[1]);
  if (command == "sign" && args.size() == 3) return Sign(args[1], args[2]);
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
