// Ed25519 signature checking (RFC 8032, pure mode) through libgcrypt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace update {

inline constexpr std::size_t kEd25519PublicKeySize = 32;
inline constexpr std::size_t kEd25519SignatureSize = 64;

// True when signature is public_key's signature of message. Throws EOutOfMemory when the check
// cannot get the memory it needs.
// True when public_key is a key the check can use: the encoding of a point on the curve, and one
// libgcrypt's arithmetic takes. A publisher key must be one; the build refuses any other.
bool Ed25519KeyUsable(std::span<const std::uint8_t, kEd25519PublicKeySize> public_key);

bool Ed25519Verify(std::span<const std::uint8_t, kEd25519PublicKeySize> public_key,
                   std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t, kEd25519SignatureSize> signature);

}  // namespace update
