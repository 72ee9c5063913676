// See package_signature.h and package_signature_format.h for the layout.
#include "update/signature/package_signature.h"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "update/build_config.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/signature/base64.h"
#include "update/signature/ed25519.h"
#include "update/signature/package_signature_format.h"

namespace update {
namespace {

using PublicKey = std::array<std::uint8_t, kEd25519PublicKeySize>;

// Every key of the list, or nothing when one of them is no key.
std::optional<std::vector<PublicKey>> DecodeKeys(std::string_view public_keys) {
  std::vector<PublicKey> keys;
  while (true) {
    const std::size_t space = public_keys.find(' ');
    const auto key = Base64Decode(public_keys.substr(0, space));
    if (!key || key->size() != kEd25519PublicKeySize) return std::nullopt;
    std::copy(key->begin(), key->end(), keys.emplace_back().begin());
    if (space == std::string_view::npos) return keys;
    public_keys.remove_prefix(space + 1);
  }
}

}  // namespace

std::optional<std::uint64_t> CheckPackageSignature(const TMemoryStream& package) {
  return CheckPackageSignature(package, build::kPublisherKey);
}

std::optional<std::uint64_t> CheckPackageSignature(const TMemoryStream& package,
                                                   std::string_view public_keys) {
  if (public_keys.empty()) return std::nullopt;
  const auto keys = DecodeKeys(public_keys);
  const auto signature = ReadPackageSignature({package.Memory(), static_cast<std::size_t>(package.Size())});
  if (keys && signature) {
    for (const PublicKey& key : *keys) {
      if (Ed25519Verify(key, signature->signed_bytes, signature->signature)) return signature->release;
    }
  }
  throw Exception(kUnsignedPackageMessage);
}

}  // namespace update
