// See signing_key.h. Signing follows RFC 8032, 5.1.6, over libgcrypt's arithmetic (see
// update/signature/ed25519_curve.h for why); every value derived from the secret lives in secure memory.
// libgcrypt's own error texts are left out of messages: they add nothing a user can act on.
#include "tools/kelvor-sign/signing_key.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "tools/kelvor-sign/private_key_pem.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/signature/ed25519_curve.h"
#include "update/signature/gcrypt_library.h"

namespace kelvor_sign {
namespace {

using update::Exception;
namespace ed25519 = update::ed25519;

// The seed's SHA-512: its first half, clamped, is the secret scalar a; its second half the prefix
// that makes each signature's nonce.
update::GcryptBytesPtr ExpandSeed(const update::GcryptBytesPtr& seed) {
  update::GcryptBytesPtr hash(static_cast<unsigned char*>(gcry_malloc_secure(64)));
  if (!hash) throw update::EOutOfMemory(update::kOutOfMemory);
  gcry_md_hash_buffer(GCRY_MD_SHA512, hash.get(), seed.get(), kSeedSize);
  hash[0] &= 248;
  hash[31] &= 127;
  hash[31] |= 64;
  return hash;
}

// The seed comes from the kernel's generator rather than libgcrypt's: libgcrypt's keeps a 128 KiB
// entropy collector for the rest of the process, which nothing can release.
void FillRandom(unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::getrandom(data, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw Exception("Cannot generate an Ed25519 key");
    data += got;
    size -= static_cast<std::size_t>(got);
  }
}

std::span<const std::uint8_t> Half(const update::GcryptBytesPtr& expanded, std::size_t half) {
  return {expanded.get() + 32 * half, 32};
}

}  // namespace

SigningKey::SigningKey(update::GcryptBytesPtr seed) : seed_(std::move(seed)) {
  const ed25519::Curve curve;
  const update::GcryptBytesPtr expanded = ExpandSeed(seed_);
  const update::MpiPtr a = ed25519::FromLittleEndian(Half(expanded, 0), true);
  public_key_ = curve.Encode(curve.Multiply(a.get(), curve.base()).get());
}

SigningKey SigningKey::Generate() {
  update::InitializeGcrypt(update::GcryptMemory::kSecure);
  // An Ed25519 private key is 32 random bytes (RFC 8032, 5.1.5).
  update::GcryptBytesPtr seed(static_cast<unsigned char*>(gcry_malloc_secure(kSeedSize)));
  if (!seed) throw Exception("Cannot generate an Ed25519 key");
  FillRandom(seed.get(), kSeedSize);
  return SigningKey(std::move(seed));
}

SigningKey SigningKey::FromPem(std::string_view pem, const std::string& source) {
  update::GcryptBytesPtr seed = SeedFromPrivateKeyPem(pem);
  if (!seed) {
    throw Exception("\"" + source +
                    "\" is not an Ed25519 private key (give the file keygen wrote, not NAME.pub)");
  }
  return SigningKey(std::move(seed));
}

std::string SigningKey::ToPem() const {
  return PrivateKeyPem(std::span<const std::uint8_t, kSeedSize>(seed_.get(), kSeedSize));
}

std::array<std::uint8_t, update::kEd25519SignatureSize> SigningKey::Sign(
    std::span<const std::uint8_t> message) const {
  const ed25519::Curve curve;
  const update::GcryptBytesPtr expanded = ExpandSeed(seed_);
  const update::MpiPtr a = ed25519::FromLittleEndian(Half(expanded, 0), true);
  // r = H(prefix || M), R = [r]B, k = H(R || A || M), S = (r + k a) mod L.
  const update::MpiPtr r = ed25519::HashToScalar(curve, {Half(expanded, 1), message}, true);
  const ed25519::Encoded big_r = curve.Encode(curve.Multiply(r.get(), curve.base()).get());
  const update::MpiPtr k = ed25519::HashToScalar(curve, {big_r, public_key_, message}, false);
  const update::MpiPtr s(gcry_mpi_snew(0));
  if (!s) throw update::EOutOfMemory(update::kOutOfMemory);
  gcry_mpi_mulm(s.get(), k.get(), a.get(), curve.order());
  gcry_mpi_addm(s.get(), s.get(), r.get(), curve.order());

  std::array<std::uint8_t, update::kEd25519SignatureSize> signature{};
  std::copy(big_r.begin(), big_r.end(), signature.begin());
  const ed25519::Encoded s_bytes = ed25519::ToLittleEndian(s.get());
  std::copy(s_bytes.begin(), s_bytes.end(), signature.begin() + 32);
  return signature;
}

}  // namespace kelvor_sign
