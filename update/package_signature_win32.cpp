// The Windows build's signature check until it has an Ed25519 verifier (no OpenSSL among the
// cross-build's libraries): with no publisher key it takes packages as they come, like every
// keyless build; with a key it refuses every package rather than install one unchecked. The build
// refuses a publisher key for Windows, so the second case only guards against a changed build.
#include "update/build_config.h"
#include "update/exceptions.h"
#include "update/package_signature.h"

namespace update {

void CheckPackageSignature(const TMemoryStream& package) {
  CheckPackageSignature(package, build::kPublisherKey);
}

void CheckPackageSignature(const TMemoryStream&, std::string_view public_key) {
  if (!public_key.empty()) throw Exception(kUnsignedPackageMessage);
}

}  // namespace update
