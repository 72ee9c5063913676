// Placeholder until the signature check lands: builds without a publisher key accept every package.
#include "update/package_signature.h"

namespace update {

void CheckPackageSignature(const TMemoryStream&) {}

}  // namespace update
