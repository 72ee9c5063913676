// Signing and checking a package's signature with the publisher's keys (layout in
// update/signature/package_signature_format.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/kelvor-sign/key_files.h"
#include "tools/kelvor-sign/signing_key.h"

namespace kelvor_sign {

// The package with its signature added, or replacing the one it carried (of either version): with
// release, the second version, which carries that number; without, the first version, the only one
// updaters built before the number read. Throws update::Exception naming the package when it is no
// intact ZIP archive, or when it has a comment of its own, which the signature would replace.
std::vector<std::uint8_t> SignPackage(std::span<const std::uint8_t> package, const SigningKey& key,
                                      const std::string& name,
                                      const std::optional<std::uint64_t>& release = std::nullopt);

// The release number under the package's signature, none for the first version. Throws
// update::Exception naming the package when it carries no signature or one that does not hold for
// public_key.
std::optional<std::uint64_t> VerifyPackage(std::span<const std::uint8_t> package,
                                           const PublicKeyBytes& public_key, const std::string& name);

}  // namespace kelvor_sign
