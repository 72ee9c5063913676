// See ed25519.h. Ed25519 takes the message whole (no separate digest), hence EVP_DigestVerify
// with no message digest.
#include "update/ed25519.h"

#include "update/exceptions.h"
#include "update/openssl_handles.h"

namespace update {

bool Ed25519Verify(std::span<const std::uint8_t, kEd25519PublicKeySize> public_key,
                   std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t, kEd25519SignatureSize> signature) {
  EvpPkeyPtr key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  if (!key) return false;
  EvpMdCtxPtr context(EVP_MD_CTX_new());
  if (!context) throw EOutOfMemory(kOutOfMemory);
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                          message.size()) == 1;
}

}  // namespace update
