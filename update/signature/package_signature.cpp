// See package_signature.h and package_signature_format.h for the layout.
#include "update/signature/package_signature.h"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "update/build_config.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/signature/ed25519.h"
#include "update/signature/package_signature_format.h"
#include "update/signature/publisher_keys.h"

namespace update {

// Accepts or refuses a package by reading the signature from its archive comment and trying it
// against each publisher key until one verifies. The one-argument form supplies the keys built
// into the program.
std::optional<std::uint64_t> CheckPackageSignature(const TMemoryStream& package) {
  return CheckPackageSignature(package, build::kPublisherKey);
}

std::optional<std::uint64_t> CheckPackageSignature(const TMemoryStream& package,
                                                   std::string_view public_keys) {
  if (public_keys.empty()) return std::nullopt;
  const auto signature = ReadPackageSignature({package.Memory(), static_cast<std::size_t>(package.Size())});
  if (signature) {
    for (const PublicKey& key : DecodePublisherKeys(public_keys)) {
      if (Ed25519Verify(key, signature->signed_bytes, signature->signature)) return signature->release;
    }
  }
  // An unreadable signature, one that matches no key, and a list without a decodable key all end
  // here with the same message.
  throw Exception(kUnsignedPackageMessage);
}

}  // namespace update
