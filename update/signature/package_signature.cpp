// See package_signature.h and package_signature_format.h for the layout.
#include "update/signature/package_signature.h"

#include <cstddef>
#include <span>

#include "update/build_config.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/signature/base64.h"
#include "update/signature/ed25519.h"
#include "update/signature/package_signature_format.h"

namespace update {
namespace {

bool SignedBy(const TMemoryStream& package, std::string_view public_key) {
  const auto key = Base64Decode(public_key);
  if (!key || key->size() != kEd25519PublicKeySize) return false;
  const auto signature = ReadPackageSignature({package.Memory(), static_cast<std::size_t>(package.Size())});
  if (!signature) return false;
  return Ed25519Verify(std::span<const std::uint8_t, kEd25519PublicKeySize>(key->data(), key->size()),
                       signature->signed_bytes, signature->signature);
}

}  // namespace

void CheckPackageSignature(const TMemoryStream& package) {
  CheckPackageSignature(package, build::kPublisherKey);
}

void CheckPackageSignature(const TMemoryStream& package, std::string_view public_key) {
  if (public_key.empty()) return;
  if (!SignedBy(package, public_key)) throw Exception(kUnsignedPackageMessage);
}

}  // namespace update
