// The publisher's signature on a downloaded package, checked before anything is written when the
// build carries publisher keys (UPDATER_PUBLISHER_KEY); builds without one take packages as they come.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "update/memory_stream.h"

namespace update {

// Throws an Exception with kUnsignedPackageMessage when publisher keys are built in and the package
// carries no valid signature by any of them; does nothing when no key is built in. Returns the
// release number under the signature: none for a signature of the first version, or without keys.
std::optional<std::uint64_t> CheckPackageSignature(const TMemoryStream& package);

// The same with the keys given: public_keys holds one or more keys separated by single spaces, each
// the base64 of a raw 32-byte Ed25519 public key; empty for none. A package signed by any of them is
// taken, so a build can carry the old key and the new one while the publisher changes keys. A key
// that does not decode is left out (publisher_keys.h); with none left every package is refused.
std::optional<std::uint64_t> CheckPackageSignature(const TMemoryStream& package,
                                                   std::string_view public_keys);

}  // namespace update
