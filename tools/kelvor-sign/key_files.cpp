// See key_files.h.
#include "tools/kelvor-sign/key_files.h"

#include <algorithm>
#include <span>
#include <string>

#include "tools/kelvor-sign/package_file.h"
#include "tools/kelvor-sign/private_key_pem.h"
#include "update/exceptions.h"
#include "update/signature/base64.h"
#include "update/signature/publisher_keys.h"

namespace kelvor_sign {
namespace {

using update::Exception;

// Turns signing keys into files and back on top of the whole-file helpers. WriteNewKeyPair checks
// that both names are free, generates the key in memory, writes the private file first and the
// public one second, and takes the first back if the second fails. The two readers reverse this,
// going from bytes to text to key. Bytes returns a view without copying, so the string passed to
// it must outlive the use of the result.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

std::filesystem::path PublicKeyFile(const std::filesystem::path& private_key_file) {
  return std::filesystem::path(private_key_file) += ".pub";
}

std::string WriteNewKeyPair(const std::filesystem::path& private_key_file) {
  const std::filesystem::path public_key_file = PublicKeyFile(private_key_file);
  for (const auto& file : {private_key_file, public_key_file}) {
    std::error_code ignored;
    // symlink_status looks at the name itself, so a dangling link counts as existing. A status
    // that cannot be read counts as absent here; the exclusive creation in CreateNewFile still
    // refuses an existing file.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ignored))) {
      throw Exception(QuotedPath(file) + " already exists; keygen never replaces a key");
    }
  }
  const SigningKey key = SigningKey::Generate();
  const std::string public_key = update::Base64Encode(key.PublicKey());
  std::string pem = key.ToPem();
  {
    // The inner block ends the guard's scope as soon as the private file is written, before work
    // on the public file starts.
    const WipeOnExit wipe_pem(pem);
    CreateNewFile(private_key_file, Bytes(pem), 0600);
  }
  try {
    CreateNewFile(public_key_file, Bytes(public_key + "\n"), 0644);
  } catch (...) {
    // A private key without its public half is of no use; leave neither.
    std::error_code ignored;
    std::filesystem::remove(private_key_file, ignored);
    throw;
  }
  return public_key;
}

SigningKey ReadSigningKey(const std::filesystem::path& private_key_file) {
  std::vector<std::uint8_t> bytes = ReadWholeFile(private_key_file);
  const WipeOnExit wipe_bytes(bytes);
  std::string text = Text(bytes);
  const WipeOnExit wipe_text(text);
  return SigningKey::FromPem(text, private_key_file.string());
}

PublicKeyBytes ReadPublicKey(const std::filesystem::path& public_key_file) {
  std::string text = Text(ReadWholeFile(public_key_file));
  // The line as the key file of a build reads it: the line break, of either kind, is no part of it.
  if (text.ends_with('\n')) text.pop_back();
  // The order matters: in "KEY\r\n" the line feed must go first for this test to see the carriage
  // return.
  if (text.ends_with('\r')) text.pop_back();
  const update::DecodedPublisherKey decoded = update::DecodePublisherKey(text);
  if (!decoded.key) {
    throw Exception(QuotedPath(public_key_file) + " is not an Ed25519 public key (give the NAME.pub keygen " +
                    "wrote): its text " + std::string(decoded.fault));
  }
  return *decoded.key;
}

}  // namespace kelvor_sign
