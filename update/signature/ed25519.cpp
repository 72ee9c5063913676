// See ed25519.h; why the check is spelt out over libgcrypt's arithmetic is in ed25519_curve.h.
#include "update/signature/ed25519.h"

#include <algorithm>
#include <array>

#include "update/signature/ed25519_curve.h"
#include "update/signature/gcrypt_handles.h"
#include "update/signature/gcrypt_library.h"

namespace update {
namespace {

// The group order L, little-endian as Ed25519 writes its scalars.
constexpr std::uint8_t kGroupOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                          0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                          0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

bool BelowGroupOrder(std::span<const std::uint8_t, 32> scalar) {
  for (std::size_t i = scalar.size(); i-- > 0;) {
    if (scalar[i] != kGroupOrder[i]) return scalar[i] < kGroupOrder[i];
  }
  return false;
}

// libgcrypt 1.10 aborts the process on a public key point with a coordinate below 2^192 (its
// Curve25519 arithmetic expects numbers of full width). Refused here: every y below 2^192 and
// y = p - 1, whose x is 0; keygen makes such a key with odds of 2^-63. This keeps a mistyped key from
// ending the program; a point built on purpose with a short x still would, but a key is the
// publisher's choice, and nothing in a downloaded package reaches that decoding.
bool LibgcryptTakesKey(std::span<const std::uint8_t, kEd25519PublicKeySize> public_key) {
  std::array<std::uint8_t, kEd25519PublicKeySize> y{};
  std::copy(public_key.begin(), public_key.end(), y.begin());
  y.back() &= 0x7f;
  std::array<std::uint8_t, kEd25519PublicKeySize> prime_less_one{};
  prime_less_one.fill(0xff);
  prime_less_one.front() = 0xec;
  prime_less_one.back() = 0x7f;
  return std::any_of(y.begin() + 24, y.end(), [](std::uint8_t byte) { return byte != 0; }) &&
         y != prime_less_one;
}

}  // namespace

bool Ed25519KeyUsable(std::span<const std::uint8_t, kEd25519PublicKeySize> public_key) {
  if (!LibgcryptTakesKey(public_key)) return false;
  InitializeGcrypt(GcryptMemory::kPlain);
  return ed25519::Curve().Decode(public_key) != nullptr;
}

bool Ed25519Verify(std::span<const std::uint8_t, kEd25519PublicKeySize> public_key,
                   std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t, kEd25519SignatureSize> signature) {
  // RFC 8032 refuses S >= L, so that one signature has one spelling.
  if (!BelowGroupOrder(signature.subspan<32>())) return false;
  if (!LibgcryptTakesKey(public_key)) return false;
  InitializeGcrypt(GcryptMemory::kPlain);

  // RFC 8032, 5.1.7: the signature holds when [S]B - [k]A encodes to R, k = H(R || A || M) mod L.
  const ed25519::Curve curve;
  const PointPtr key = curve.Decode(public_key);
  if (!key) return false;
  const auto r = signature.first<32>();
  const MpiPtr s = ed25519::FromLittleEndian(signature.subspan<32>(), false);
  const MpiPtr k = ed25519::HashToScalar(curve, {r, public_key, message}, false);
  const PointPtr sb = curve.Multiply(s.get(), curve.base());
  const PointPtr ka = curve.Multiply(k.get(), key.get());
  const ed25519::Encoded check = curve.Encode(curve.Subtract(sb.get(), ka.get()).get());
  return std::equal(check.begin(), check.end(), r.begin());
}

}  // namespace update
