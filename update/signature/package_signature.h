// The publisher's signature on a downloaded package, checked before anything is written when the
// build carries a publisher key (UPDATER_PUBLISHER_KEY); builds without one take packages as they come.
#pragma once

#include <string_view>

#include "update/memory_stream.h"

namespace update {

// Throws an Exception with kUnsignedPackageMessage when a publisher key is built in and the package
// carries no valid signature by it; does nothing when no key is built in.
void CheckPackageSignature(const TMemoryStream& package);

// The same with the key given: public_key is the base64 of the raw 32-byte Ed25519 public key, empty
// for none. A key that does not decode refuses every package rather than none.
void CheckPackageSignature(const TMemoryStream& package, std::string_view public_key);

}  // namespace update
